#include "tests/support/ScriptedToolLauncher.h"

#include <fstream>

namespace velmora::testing {

bool ScriptedToolLauncher::Start(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& logFile)
{
    programs.push_back(program);
    starts.push_back(arguments);
    if (outputToLog.size() < starts.size())
        outputToLog.push_back(false);
    signal_.reset();
    if (startFails) {
        running_ = false;
        status_.reset();
        return false;
    }
    Run run;
    if (!script.empty()) {
        run = script.front();
        script.pop_front();
    } else if (respond) {
        run = respond(arguments);
    }
    for (const auto& [name, content] : run.files) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::ofstream log(logFile, std::ios::binary | std::ios::app);
    log << run.stderrText;
    running_ = run.hang;
    const bool signalled = run.exitStatus < 0;
    status_ = run.hang || signalled ? std::nullopt : std::optional<int>(run.exitStatus);
    signal_ = run.hang || !signalled ? std::nullopt : std::optional<int>(-run.exitStatus);
    return true;
}

bool ScriptedToolLauncher::StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                                           const std::string& logFile)
{
    outputToLog.push_back(true);
    return Start(program, arguments, logFile);
}

void ScriptedToolLauncher::Exit(int status)
{
    running_ = false;
    status_ = status < 0 ? std::nullopt : std::optional<int>(status);
    signal_ = status < 0 ? std::optional<int>(-status) : std::nullopt;
}

std::optional<int> ScriptedToolLauncher::ExitStatus() { return running_ ? std::nullopt : status_; }

void ScriptedToolLauncher::Stop()
{
    ++stops;
    if (running_) {
        running_ = false;
        status_.reset();
        signal_ = 15;  // SIGTERM
    }
}

}  // namespace velmora::testing
