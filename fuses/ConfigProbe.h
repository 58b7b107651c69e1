#pragma once

#include <map>
#include <string>

#include "seams/EventLoop.h"
#include "fuses/ConfigScript.h"
#include "tool/ToolLauncher.h"

namespace velmora {

// Asks the installed avrdude what it calls a part's fuse and lock settings:
// `-c dryrun -p PART -T "config -a -v -v"`, which avrdude 7.2 and later
// answer from their own tables without touching a chip. One run per tool and
// part in a session; the answer (or the lack of one) is kept. The run is
// started without a shell, ends within kPasses passes of kPassMilliseconds
// (or when the indicator is clicked), and at most kMaxScriptBytes of its
// output are read. An avrdude without `config` (Debian's 7.1 prints its
// usage text) or without `dryrun` gives no settings.
class ConfigProbe {
public:
    ConfigProbe(ToolLauncher& launcher, EventLoop& events);

    [[nodiscard]] const ConfigScript& SettingsFor(const std::string& partId);

    // True when the last SettingsFor was ended by a cancel (the indicator's
    // click, the window's close): the use that asked should end too. Such
    // an answer is not kept; the next use asks again.
    [[nodiscard]] bool Cancelled() const { return cancelled_; }

    // The probe runs started so far.
    [[nodiscard]] int Runs() const { return runs_; }

    static constexpr int kPasses = 100;
    static constexpr int kPassMilliseconds = 100;
    static constexpr const char* kLogFile = "velmora4.log";

private:
    [[nodiscard]] ConfigScript Probe(const std::string& partId);

    ToolLauncher& launcher_;
    EventLoop& events_;
    // By the tool's identity (its resolved path, size and time) and the part.
    std::map<std::string, ConfigScript> answers_;
    ConfigScript none_;
    int runs_ = 0;
    bool cancelled_ = false;
};

}  // namespace velmora
