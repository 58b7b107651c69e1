#include "tool/PosixToolLauncher.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <initializer_list>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/PosixIo.h"

namespace velmora {

namespace {

// Gives each of the signals the handler and lets every signal in, in a
// child after fork: async-signal-safe.
void SetSignals(void (*handler)(int), std::initializer_list<int> signals)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int signal : signals)
        sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Only async-signal-safe calls from here on: the parent may have threads
// (the window system's), so the child must not allocate or take locks.
[[noreturn]] void RunChild(const char* program, char* const* argv, const char* logFile, bool outputToLog,
                           pid_t parent, int errorPipe, int goPipe)
{
    auto fail = [errorPipe]() {
        const int error = errno;
        [[maybe_unused]] ssize_t ignored = write(errorPipe, &error, sizeof error);
        _exit(127);
    };

    setpgid(0, 0);
    // The death signal follows the thread that forked; Velmora forks on its
    // user-interface thread, which lives as long as the program.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail();
    if (getppid() != parent)  // Velmora ended before the line above took hold
        _exit(127);

    // The tool runs once the group's watcher is in place, so nothing it
    // starts can outlive Velmora unwatched. No go (Velmora ended): no run.
    char go = 0;
    if (ReadSome(goPipe, &go, 1) != 1)
        _exit(127);

    SetSignals(SIG_DFL, {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD});

    const int input = open("/dev/null", O_RDONLY);
    const int log = open(logFile, O_WRONLY | O_APPEND | O_CREAT, 0644);
    const int output = outputToLog ? log : open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0 || log < 0)
        fail();
    if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0)
        fail();
    // Nothing else of Velmora's open files reaches the tool.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);

    execv(program, argv);
    fail();
    _exit(127);
}

void SleepMilliseconds(int milliseconds)
{
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

// The watcher: a process in the tool's group that waits for Velmora's end
// and then ends the group, the tool's children included (the death signal
// reaches the tool alone). It holds the read end of a pipe whose only write
// end is Velmora's: the read returns when Velmora is gone, however it went,
// SIGKILL included. Velmora ends it with SIGKILL when the run is over.
// Async-signal-safe calls only, as in RunChild.
[[noreturn]] void RunWatcher(pid_t group, int deathPipe)
{
    // The group's SIGTERM at a run's end, a Ctrl+C or a closed terminal are
    // not the watcher's to obey: it stays until Velmora ends it or dies.
    SetSignals(SIG_IGN, {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE});
    setpgid(0, group);
    // Nothing of Velmora's stays open here but the pipe.
    if (deathPipe > 0)
        close_range(0, static_cast<unsigned>(deathPipe - 1), 0);
    close_range(static_cast<unsigned>(deathPipe + 1), ~0U, 0);

    char byte;
    (void)ReadSome(deathPipe, &byte, 1);
    // Velmora is gone: what a stopped run gets, SIGTERM, then SIGKILL for
    // what is left after the grace time (the watcher itself included).
    kill(-group, SIGTERM);
    SleepMilliseconds(PosixToolLauncher::kStopGraceMilliseconds);
    kill(-group, SIGKILL);
    _exit(0);
}

}  // namespace

PosixToolLauncher::~PosixToolLauncher() { Stop(); }

bool PosixToolLauncher::Start(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& logFile)
{
    return StartTool(program, arguments, logFile, false);
}

bool PosixToolLauncher::StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& logFile)
{
    return StartTool(program, arguments, logFile, true);
}

bool PosixToolLauncher::StartTool(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& logFile, bool outputToLog)
{
    Stop();
    status_.reset();
    signal_.reset();
    startError_ = 0;

    // Everything the child needs is built before the fork.
    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // The child reports a failure before exec through errorPipe; a successful
    // exec closes it empty. It waits for a byte on goPipe before the exec.
    int errorPipe[2];
    int goPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        startError_ = errno;
        return false;
    }
    if (pipe2(goPipe, O_CLOEXEC) != 0) {
        startError_ = errno;
        close(errorPipe[0]);
        close(errorPipe[1]);
        return false;
    }

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        startError_ = errno;
        for (int fd : {errorPipe[0], errorPipe[1], goPipe[0], goPipe[1]})
            close(fd);
        return false;
    }
    if (pid == 0) {
        close(errorPipe[0]);
        close(goPipe[1]);
        RunChild(program.c_str(), argv.data(), logFile.c_str(), outputToLog, parent, errorPipe[1], goPipe[0]);
    }

    // Also from this side, so that Stop reaches the group even if the child
    // has not run its own setpgid yet.
    setpgid(pid, pid);
    child_ = pid;
    close(errorPipe[1]);
    close(goPipe[0]);
    StartWatcher(pid);
    const char go = 1;
    (void)WriteAll(goPipe[1], &go, 1);
    close(goPipe[1]);
    int childError = 0;
    const ssize_t got = ReadSome(errorPipe[0], &childError, sizeof childError);
    close(errorPipe[0]);
    if (got > 0) {
        startError_ = childError != 0 ? childError : ENOEXEC;
        Reap(true);
        status_.reset();
        return false;
    }
    return true;
}

void PosixToolLauncher::StartWatcher(pid_t group)
{
    // Without a watcher the run goes on as before: the tool itself still
    // dies with Velmora.
    int deathPipe[2];
    if (pipe2(deathPipe, O_CLOEXEC) != 0)
        return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(deathPipe[0]);
        close(deathPipe[1]);
        return;
    }
    if (pid == 0) {
        close(deathPipe[1]);
        RunWatcher(group, deathPipe[0]);
    }
    // In the group from this side too, before anything can end the run.
    setpgid(pid, group);
    close(deathPipe[0]);
    watcher_ = pid;
    deathPipe_ = deathPipe[1];
}

void PosixToolLauncher::EndWatcher()
{
    if (watcher_ > 0) {
        kill(watcher_, SIGKILL);
        while (waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
        }
        watcher_ = -1;
    }
    if (deathPipe_ >= 0) {
        close(deathPipe_);
        deathPipe_ = -1;
    }
}

bool PosixToolLauncher::Reap(bool block)
{
    if (child_ <= 0)
        return true;
    // Looked at without reaping: while the exited tool is a zombie its pid,
    // and so its group id, cannot be given to another process.
    siginfo_t info{};
    int result;
    do {
        result = waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {  // not our child any more
        child_ = -1;
        EndWatcher();
        return true;
    }
    if (info.si_pid == 0)  // still running
        return false;
    status_.reset();
    signal_.reset();
    if (info.si_code == CLD_EXITED)
        status_ = info.si_status;
    else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        signal_ = info.si_status;
    const pid_t group = child_;
    kill(-group, SIGTERM);
    pid_t reaped;
    do {
        reaped = waitpid(group, nullptr, 0);
    } while (reaped < 0 && errno == EINTR);
    child_ = -1;
    // The watcher is a member too: gone first, so the group empties when
    // the tool's leftovers have ended.
    EndWatcher();
    EndGroup(group);
    return true;
}

void PosixToolLauncher::EndGroup(pid_t group)
{
    // Members left in the group keep its id from being reused, so signalling
    // it reaches only the tool's own leftovers.
    constexpr int kStep = 10;
    for (int waited = 0; waited < kStopGraceMilliseconds; waited += kStep) {
        if (kill(-group, 0) != 0)
            return;
        SleepMilliseconds(kStep);
    }
    kill(-group, SIGKILL);
}

bool PosixToolLauncher::Running() { return !Reap(false); }

std::optional<int> PosixToolLauncher::ExitStatus()
{
    if (Running())
        return std::nullopt;
    return status_;
}

std::optional<int> PosixToolLauncher::EndSignal()
{
    if (Running())
        return std::nullopt;
    return signal_;
}

void PosixToolLauncher::Stop()
{
    if (Reap(false))
        return;
    kill(-child_, SIGTERM);
    constexpr int kStep = 10;
    for (int waited = 0; waited < kStopGraceMilliseconds; waited += kStep) {
        SleepMilliseconds(kStep);
        if (Reap(false))
            return;
    }
    kill(-child_, SIGKILL);
    (void)Reap(true);
}

}  // namespace velmora
