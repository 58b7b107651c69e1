// Velmora as a process of its own (tests/ui/SessionProgram.cpp) ended by a
// signal: during a run, with a settings file that cannot be written, and
// killed outright while its tool has a child. Every wait is for a process
// event (a line from the tool through a named pipe, a process's end through
// its pidfd) and is bounded only so that a fault cannot hang the suite.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramFolder.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::EndsWithin;
using velmora::testing::PidFd;
using velmora::testing::ProgramFolder;
using velmora::testing::Reap;
using velmora::testing::Spawn;
using velmora::testing::SpawnOptions;

// Far beyond what an end takes (a stopped run, its tool's 0.3 s of grace,
// the settings): a loaded machine still ends within it. Starting up may take
// longer under a parallel test run, hence its own bound.
constexpr int kEndSeconds = 20;
constexpr int kStartSeconds = 120;

// The next line from the named pipe, waiting at most `seconds` for it.
std::optional<std::string> LineFrom(int fd, int seconds)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return std::nullopt;
        char piece[64];
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got > 0)
            text.append(piece, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
}

// A program folder whose avrdude.exe says on the named pipe "started" that
// it runs (its pid, and that of a child it started, with `child`) and then
// runs until it is stopped.
class SessionFolder {
public:
    explicit SessionFolder(bool child)
    {
        const std::string tool = child ? "sleep 600 &\necho \"$$ $!\" > started\nwait\n" : "echo \"$$\" > started\nexec sleep 600\n";
        folder.WriteFile("avrdude.exe", "#!/bin/sh\n" + tool);
        fs::permissions(folder.Path() / "avrdude.exe", fs::perms::owner_all);
        EXPECT_EQ(::mkfifo((folder.Path() / "started").c_str(), 0600), 0);
        started = ::open((folder.Path() / "started").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~SessionFolder()
    {
        if (started >= 0)
            ::close(started);
    }

    // Velmora on this folder; SIGTERM held back (blocked) from its start with holdSignal.
    pid_t Start(const char* mode, bool holdSignal) const
    {
        SpawnOptions options;
        options.holdTerminate = holdSignal;
        return Spawn({VELMORA_SESSION_PROGRAM, folder.Path().string(), mode}, options);
    }

    ProgramFolder folder{{}, false};
    int started = -1;
};

// A termination signal ends Velmora within seconds in every state: during a
// run (the tool stops as after a cancel and the failure box does not wait),
// with a settings file that cannot be written; the settings are written
// where they can be and the exchange files are gone.
TEST(SessionProcess, ATerminationSignalEndsVelmoraInEveryState)
{
    enum class Settings { File, Folder, Fifo };
    struct Row {
        const char* label;
        bool duringARun;
        int signal;
        Settings settings;
    };
    const Row rows[] = {
        {"SIGTERM during a run", true, SIGTERM, Settings::File},
        {"Ctrl+C during a run", true, SIGINT, Settings::File},
        {"SIGTERM with a folder as settings file", false, SIGTERM, Settings::Folder},
        {"SIGTERM with a named pipe as settings file", false, SIGTERM, Settings::Fifo},
        {"SIGTERM during a run with a folder as settings file", true, SIGTERM, Settings::Folder},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SessionFolder session(false);
        const fs::path settings = session.folder.Path() / "velmora.ini";
        if (row.settings == Settings::Folder)
            fs::create_directory(settings);
        if (row.settings == Settings::Fifo) {
            ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
        }
        const pid_t velmora = session.Start(row.duringARun ? "read" : "idle", !row.duringARun);
        ASSERT_GT(velmora, 0);
        const int velmoraFd = PidFd(velmora);
        ASSERT_GE(velmoraFd, 0);
        int toolFd = -1;
        if (row.duringARun) {
            const std::optional<std::string> line = LineFrom(session.started, kStartSeconds);
            ASSERT_TRUE(line.has_value()) << "the run did not start";
            toolFd = PidFd(static_cast<pid_t>(std::stol(*line)));
            ASSERT_GE(toolFd, 0);
        }
        // Without a run the signal is held back until the windows exist.
        ::kill(velmora, row.signal);
        const bool ended = EndsWithin(velmoraFd, kEndSeconds);
        if (!ended)
            ::kill(velmora, SIGKILL);
        EXPECT_TRUE(ended) << "Velmora did not end";
        EXPECT_EQ(Reap(velmora), ended ? 0 : 128 + SIGKILL);
        ::close(velmoraFd);
        if (toolFd >= 0) {
            EXPECT_TRUE(EndsWithin(toolFd, 0)) << "the tool outlived Velmora";
            ::close(toolFd);
        }
        EXPECT_FALSE(fs::exists(session.folder.Path() / "velmora3.log"));
        if (row.settings == Settings::File) {
            std::error_code error;
            EXPECT_TRUE(fs::is_regular_file(settings, error));
            EXPECT_GT(fs::file_size(settings, error), 0u) << "no settings written";
        }
    }
}

// Velmora killed outright (SIGKILL, no handler runs) while its tool has a
// child: the child ends too. The kernel's death signal reaches the tool
// alone; the watcher in the tool's group ends the rest.
TEST(SessionProcess, AKilledVelmoraTakesTheToolsChildrenWithIt)
{
    SessionFolder session(true);
    const pid_t velmora = session.Start("read", false);
    ASSERT_GT(velmora, 0);
    const std::optional<std::string> line = LineFrom(session.started, kStartSeconds);
    ASSERT_TRUE(line.has_value()) << "the run did not start";
    pid_t tool = 0;
    pid_t child = 0;
    std::istringstream(*line) >> tool >> child;
    ASSERT_GT(child, 0) << *line;
    const int toolFd = PidFd(tool);
    const int childFd = PidFd(child);
    ASSERT_GE(toolFd, 0);
    ASSERT_GE(childFd, 0);

    ::kill(velmora, SIGKILL);
    EXPECT_EQ(Reap(velmora), 128 + SIGKILL);
    EXPECT_TRUE(EndsWithin(toolFd, kEndSeconds)) << "the tool outlived Velmora";
    const bool childEnded = EndsWithin(childFd, kEndSeconds);
    EXPECT_TRUE(childEnded) << "the tool's child outlived Velmora";
    if (!childEnded)
        ::kill(child, SIGKILL);
    ::close(toolFd);
    ::close(childFd);
}

}  // namespace
