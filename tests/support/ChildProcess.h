#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace velmora::testing {

// How a test starts a program as a process of its own.
struct SpawnOptions {
    const std::vector<std::string>* environment = nullptr;  // exactly these variables; none: the test's own
    std::string errorFile;                                  // standard error appended there; empty: the test's
    std::string folder;                                     // the current directory; empty: the test's
    bool holdTerminate = false;  // SIGTERM blocked from the start, so one sent at once waits for the program
    bool ownGroup = false;       // a process group of its own, so KillGroup ends what it started too
};

// Starts argv[0] with standard input empty and standard output discarded;
// -1 when it could not be started.
[[nodiscard]] pid_t Spawn(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// A pidfd for the process (-1 when it is gone): its end can be waited for
// even after its pid is free again.
[[nodiscard]] int PidFd(pid_t pid);

// True once the process behind the pidfd has ended (gone, or a zombie
// nobody reaps), waiting at most `seconds`: the bound only keeps a fault
// from hanging the suite.
[[nodiscard]] bool EndsWithin(int pidfd, int seconds);
// The same by pid; a pid that is already gone has ended.
[[nodiscard]] bool ProcessEndsWithin(pid_t pid, int seconds);

// Reaps a child: its exit code, or 128 + the signal that ended it.
int Reap(pid_t pid);

}  // namespace velmora::testing
