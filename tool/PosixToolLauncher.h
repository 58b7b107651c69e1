#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tool/ToolLauncher.h"

namespace velmora {

// Starts the tool with fork and execv, never through a shell, in a process
// group of its own that dies with Velmora. One tool at a time: a new Start
// first stops one that still runs.
class PosixToolLauncher : public ToolLauncher {
public:
    PosixToolLauncher() = default;
    ~PosixToolLauncher() override;
    PosixToolLauncher(const PosixToolLauncher&) = delete;
    PosixToolLauncher& operator=(const PosixToolLauncher&) = delete;

    [[nodiscard]] bool Start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& logFile) override;
    [[nodiscard]] bool Running() override;
    [[nodiscard]] std::optional<int> ExitStatus() override;
    void Stop() override;

    // How long Stop waits after SIGTERM before it sends SIGKILL.
    static constexpr int kStopGraceMilliseconds = 300;

private:
    // Reaps the child if it has exited; true when it is gone.
    bool Reap(bool block);

    pid_t child_ = -1;
    std::optional<int> status_;
};

}  // namespace velmora
