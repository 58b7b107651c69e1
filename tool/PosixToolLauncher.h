#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tool/ToolLauncher.h"

namespace velmora {

// Starts the tool with fork and execv, never through a shell, in a process
// group of its own that dies with Velmora. One tool at a time: a new Start
// first stops one that still runs. When the tool is reaped, what is left of
// its process group (children it started and did not wait for) is ended as
// well. A small watcher process in the group ends the whole group when
// Velmora dies, also by SIGKILL; the kernel's death signal reaches only the
// tool. A child that moved to a group or session of its own (setsid,
// setpgid) is out of reach.
class PosixToolLauncher : public ToolLauncher {
public:
    PosixToolLauncher() = default;
    ~PosixToolLauncher() override;
    PosixToolLauncher(const PosixToolLauncher&) = delete;
    PosixToolLauncher& operator=(const PosixToolLauncher&) = delete;

    [[nodiscard]] bool Start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& logFile) override;
    [[nodiscard]] bool StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::string& logFile) override;
    [[nodiscard]] bool Running() override;
    [[nodiscard]] std::optional<int> ExitStatus() override;
    [[nodiscard]] std::optional<int> EndSignal() override;
    [[nodiscard]] int StartError() const override { return startError_; }
    void Stop() override;

    // How long Stop waits after SIGTERM before it sends SIGKILL.
    static constexpr int kStopGraceMilliseconds = 300;

private:
    bool StartTool(const std::string& program, const std::vector<std::string>& arguments, const std::string& logFile,
                   bool outputToLog);
    // Reaps the child if it has exited, after ending what is left of its
    // group; true when it is gone.
    bool Reap(bool block);
    // After the tool's end: SIGTERM to its group, SIGKILL to what still
    // remains after the grace time.
    void EndGroup(pid_t group);
    // The watcher of the tool's group, and its end once the run is over.
    void StartWatcher(pid_t group);
    void EndWatcher();

    pid_t child_ = -1;
    pid_t watcher_ = -1;
    int deathPipe_ = -1;  // its write end; the watcher holds the read end
    std::optional<int> status_;
    std::optional<int> signal_;
    int startError_ = 0;
};

}  // namespace velmora
