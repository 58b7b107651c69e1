#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tool/ToolLauncher.h"

namespace velmora::testing {

// A launcher that starts no process. Each Start plays the next scripted run:
// its standard-error text is appended to the log file and its result files
// are written at once, and the run then counts as exited with its status
// (or as still running when it hangs). Every start is recorded.
class ScriptedToolLauncher : public ToolLauncher {
public:
    struct Run {
        std::string stderrText = "avrdude done.  Thank you.\n";
        int exitStatus = 0;
        std::map<std::string, std::string> files;  // name -> content, written on start
        bool hang = false;                          // never exits until Stop
    };

    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& logFile) override;
    bool Running() override { return running_; }
    std::optional<int> ExitStatus() override;
    void Stop() override;

    // Runs to play, one per Start; when empty, `respond` decides, else a plain success.
    std::deque<Run> script;
    std::function<Run(const std::vector<std::string>& arguments)> respond;
    bool startFails = false;

    std::vector<std::string> programs;
    std::vector<std::vector<std::string>> starts;
    int stops = 0;

private:
    bool running_ = false;
    std::optional<int> status_;
};

}  // namespace velmora::testing
