#pragma once

#include <optional>
#include <string>

#include "fuses/ModernFuseModel.h"

namespace velmora {

// The fuse dialog of a UPDI or TPI part as the workflow drives it: it shows
// the model's bytes as read, lets the user edit them through the model (which
// refuses every edit of a byte not read) and never talks to the chip itself.
class ModernFuseDialog {
public:
    virtual ~ModernFuseDialog() = default;

    // Shows the model modally, with `note` under the title (what happened
    // last, or empty); true only when the user pressed "WRITE to chip !".
    [[nodiscard]] virtual bool ShowModal(ModernFuseModel& model, const std::string& note) = 0;

    // Asks the user to type a text (the part's name before a write with no
    // way back); nothing when the question was cancelled.
    [[nodiscard]] virtual std::optional<std::string> AskTypedText(const std::string& question) = 0;
};

}  // namespace velmora
