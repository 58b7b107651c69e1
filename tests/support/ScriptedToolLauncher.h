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
// are written at once, and the run then counts as exited with its status or
// ended by its signal (or as still running when it hangs, until the test
// calls Exit or the runner Stop). Every start is recorded.
class ScriptedToolLauncher : public ToolLauncher {
public:
    struct Run {
        std::string stderrText = "avrdude done.  Thank you.\n";
        int exitStatus = 0;                         // below 0: ended by signal -exitStatus
        std::map<std::string, std::string> files;  // name -> content, written on start
        bool hang = false;                          // never exits until Stop
    };

    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& logFile) override;
    // Plays the run as Start does; its stderrText then stands for both streams.
    bool StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& logFile) override;
    bool Running() override { return running_; }
    std::optional<int> ExitStatus() override;
    std::optional<int> EndSignal() override { return running_ ? std::nullopt : signal_; }
    int StartError() const override { return startFails ? startError : 0; }
    void Stop() override;

    // Ends a hanging run as if the tool exited now with `status` (below 0:
    // as if ended by signal -status).
    void Exit(int status);

    // Runs to play, one per Start; when empty, `respond` decides, else a plain success.
    std::deque<Run> script;
    std::function<Run(const std::vector<std::string>& arguments)> respond;
    bool startFails = false;
    int startError = 13;  // EACCES: what a start that fails reports

    std::vector<std::string> programs;
    std::vector<std::vector<std::string>> starts;
    std::vector<bool> outputToLog;  // per start: whether standard output went to the log
    int stops = 0;

private:
    bool running_ = false;
    std::optional<int> status_;
    std::optional<int> signal_;
};

}  // namespace velmora::testing
