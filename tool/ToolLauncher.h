#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Starts the programmer tool as a process of its own, without a shell.
class ToolLauncher {
public:
    virtual ~ToolLauncher() = default;

    // Starts `program` with `arguments` in the current directory, standard
    // input empty, standard output discarded and standard error appended to
    // `logFile`. False when the process could not be started; StartError
    // then tells why.
    [[nodiscard]] virtual bool Start(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     const std::string& logFile) = 0;

    // As Start, with the tool's standard output appended to `logFile` as
    // well: for a run whose answer the tool prints there (a terminal command
    // given with -T). A launcher that cannot do so starts it as Start does.
    [[nodiscard]] virtual bool StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                                               const std::string& logFile)
    {
        return Start(program, arguments, logFile);
    }

    // True while the last started process has not exited.
    [[nodiscard]] virtual bool Running() = 0;

    // The exit status of the last process once it has exited normally;
    // nothing while it runs, when it was killed by a signal or never started.
    [[nodiscard]] virtual std::optional<int> ExitStatus() = 0;

    // The signal that ended the last process; nothing while it runs, when it
    // exited normally or never started.
    [[nodiscard]] virtual std::optional<int> EndSignal() = 0;

    // The errno value of the last failed Start (0 after a successful one).
    [[nodiscard]] virtual int StartError() const = 0;

    // Ends the last process if it still runs, and reaps it. Whatever the
    // tool left behind in its process group is ended too.
    virtual void Stop() = 0;
};

}  // namespace velmora
