#pragma once

#include <string>
#include <vector>

#include "fuses/ModernFuseModel.h"

namespace velmora {

// The brick guard for UPDI and TPI parts: the changes that take the
// programming interface away or lock the chip, judged against the values read
// from the chip in this use. Built on Velmora's own facts (ModernParts.h), so
// it works with every avrdude; the default answer to each question is No.

struct GuardWarning {
    std::string text;         // "syscfg0 0xf6 -> 0xf2: ..."
    bool nameMustBeTyped = false;  // no way back: the part's name must be typed to go on
};

// One warning per risky change, fuses in fuse order, the lock last; none when
// nothing risky changes.
[[nodiscard]] std::vector<GuardWarning> ModernGuardWarnings(const ModernFuseModel& model);

// The Yes/No question for all of them, as the classic guard words it.
[[nodiscard]] std::string ModernWarningText(const std::vector<GuardWarning>& warnings);

// For the warnings with no way back: what the user must answer by typing the
// part's name, and whether a typed text is that name (its id or its desc, in
// any case, blanks around it ignored).
[[nodiscard]] std::string TypeNameQuestion(const ModernFuseModel& model, const std::vector<GuardWarning>& warnings);
[[nodiscard]] bool TypedNameMatches(const ModernFuseModel& model, const std::string& typed);

}  // namespace velmora
