#include "tool/PosixToolLauncher.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"

namespace velmora {
namespace {

using testing::ProgramFolder;

// A small program for the launcher to start, written into the folder.
void WriteScript(const ProgramFolder& folder, const std::string& name, const std::string& body)
{
    folder.WriteFile(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(folder.Path() / name, std::filesystem::perms::owner_all);
}

// Waits for something a started process does. The bound only keeps a broken
// start from hanging the suite: it is far beyond what a process needs even
// on a machine loaded by a heavily parallel test run, where a few seconds
// were seen to pass before a script wrote its first line.
template <typename Condition>
bool WaitFor(Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool WaitUntilExited(ToolLauncher& launcher)
{
    return WaitFor([&] { return !launcher.Running(); });
}

// Gone or a zombie waiting for its new parent: either way it runs no more.
bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool WaitUntilEnded(pid_t pid)
{
    return WaitFor([&] { return ProcessEnded(pid); });
}

pid_t ReadPid(const ProgramFolder& folder, const std::string& name)
{
    std::string text;
    if (!WaitFor([&] {
            text = folder.ReadFile(name);
            return !text.empty() && text.back() == '\n';
        }))
        return -1;
    return static_cast<pid_t>(std::stol(text));
}

TEST(PosixToolLauncher, OnlyStandardErrorReachesTheLogAndIsAppended)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool",
                "echo to-stdout\n"
                "echo to-stderr >&2\n"
                "if read line; then echo stdin-had-data >&2; else echo stdin-empty >&2; fi\n"
                "pwd >&2\n"
                "exit 3\n");
    folder.WriteFile("velmora3.log", "header\n");
    PosixToolLauncher launcher;
    ASSERT_TRUE(launcher.Start("./tool", {}, "velmora3.log"));
    ASSERT_TRUE(WaitUntilExited(launcher));
    EXPECT_EQ(launcher.ExitStatus(), 3);
    const std::string current = std::filesystem::current_path().string();
    EXPECT_EQ(folder.ReadFile("velmora3.log"), "header\nto-stderr\nstdin-empty\n" + current + "\n");
}

TEST(PosixToolLauncher, PassesEveryArgumentUntouched)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool", "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >&2; done\n");
    PosixToolLauncher launcher;
    ASSERT_TRUE(launcher.Start("./tool", {"-P", "com1 & touch pwned", "com1; touch pwned", "$(touch pwned)",
                                          "`touch pwned`", "", "a\"b"},
                               "velmora3.log"));
    ASSERT_TRUE(WaitUntilExited(launcher));
    EXPECT_EQ(launcher.ExitStatus(), 0);
    EXPECT_EQ(folder.ReadFile("velmora3.log"),
              "[-P]\n[com1 & touch pwned]\n[com1; touch pwned]\n[$(touch pwned)]\n[`touch pwned`]\n[]\n[a\"b]\n");
    EXPECT_FALSE(folder.Exists("pwned"));
}

TEST(PosixToolLauncher, AProgramThatCannotStartIsReported)
{
    ProgramFolder folder({}, false);
    PosixToolLauncher launcher;
    EXPECT_FALSE(launcher.Start("./no-such-tool", {}, "velmora3.log"));
    EXPECT_FALSE(launcher.Running());
    EXPECT_EQ(launcher.ExitStatus(), std::nullopt);
    EXPECT_EQ(launcher.EndSignal(), std::nullopt);
    EXPECT_EQ(launcher.StartError(), ENOENT);

    folder.WriteFile("not-executable", "#!/bin/sh\n");
    EXPECT_FALSE(launcher.Start("./not-executable", {}, "velmora3.log"));
    EXPECT_EQ(launcher.StartError(), EACCES);

    // A log that cannot be opened: the tool is not started blind.
    WriteScript(folder, "tool", "exit 0\n");
    std::filesystem::create_directory(folder.Path() / "folder.log");
    EXPECT_FALSE(launcher.Start("./tool", {}, "folder.log"));
}

TEST(PosixToolLauncher, TellsHowTheToolEnded)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool", "[ \"$1\" = crash ] && kill -SEGV $$\nexit 3\n");
    PosixToolLauncher launcher;
    ASSERT_TRUE(launcher.Start("./tool", {}, "velmora3.log"));
    EXPECT_EQ(launcher.StartError(), 0);
    ASSERT_TRUE(WaitUntilExited(launcher));
    EXPECT_EQ(launcher.ExitStatus(), 3);
    EXPECT_EQ(launcher.EndSignal(), std::nullopt);

    ASSERT_TRUE(launcher.Start("./tool", {"crash"}, "velmora3.log"));
    ASSERT_TRUE(WaitUntilExited(launcher));
    EXPECT_EQ(launcher.ExitStatus(), std::nullopt);
    EXPECT_EQ(launcher.EndSignal(), SIGSEGV);
}

TEST(PosixToolLauncher, StopEndsAToolThatIgnoresTerminateAndItsChildren)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool",
                "trap '' TERM\n"
                "sleep 60 &\n"
                "echo $! > child.pid\n"
                "wait\n");
    PosixToolLauncher launcher;
    ASSERT_TRUE(launcher.Start("./tool", {}, "velmora3.log"));
    const pid_t child = ReadPid(folder, "child.pid");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(launcher.Running());

    // The tool would outlast a stop that only asked it to end: that it is
    // gone, killed rather than exited, shows the stop did not wait it out.
    launcher.Stop();
    EXPECT_FALSE(launcher.Running());
    EXPECT_EQ(launcher.ExitStatus(), std::nullopt);  // killed, not exited
    EXPECT_TRUE(WaitUntilEnded(child));
}

TEST(PosixToolLauncher, StoppingAnExitedToolKeepsItsStatus)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool", "exit 0\n");
    PosixToolLauncher launcher;
    ASSERT_TRUE(launcher.Start("./tool", {}, "velmora3.log"));
    ASSERT_TRUE(WaitUntilExited(launcher));
    launcher.Stop();
    EXPECT_EQ(launcher.ExitStatus(), 0);
}

TEST(PosixToolLauncher, ANewStartAndTheDestructorEndARunningTool)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool", "echo $$ > \"$1\"\nexec sleep 60\n");
    pid_t first = -1;
    pid_t second = -1;
    {
        PosixToolLauncher launcher;
        ASSERT_TRUE(launcher.Start("./tool", {"first.pid"}, "velmora3.log"));
        first = ReadPid(folder, "first.pid");
        ASSERT_TRUE(launcher.Start("./tool", {"second.pid"}, "velmora3.log"));
        EXPECT_TRUE(ProcessEnded(first));
        second = ReadPid(folder, "second.pid");
        ASSERT_GT(second, 0);
        EXPECT_FALSE(ProcessEnded(second));
    }
    EXPECT_TRUE(ProcessEnded(second));
}

TEST(PosixToolLauncher, NoToolOutlivesVelmora)
{
    ProgramFolder folder({}, false);
    WriteScript(folder, "tool", "echo $$ > tool.pid\nexec sleep 60\n");
    // A stand-in for Velmora that starts the tool and dies without cleaning up.
    const pid_t velmora = fork();
    ASSERT_GE(velmora, 0);
    if (velmora == 0) {
        auto* launcher = new PosixToolLauncher;
        if (!launcher->Start("./tool", {}, "velmora3.log"))
            _exit(1);
        // The whole line, not the file alone: the shell creates the file
        // before it writes, and a tool killed in between leaves no pid.
        (void)WaitFor([&] {
            const std::string text = folder.ReadFile("tool.pid");
            return !text.empty() && text.back() == '\n';
        });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(velmora, &status, 0), velmora);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const pid_t tool = ReadPid(folder, "tool.pid");
    ASSERT_GT(tool, 0);
    EXPECT_TRUE(WaitUntilEnded(tool));
}

}  // namespace
}  // namespace velmora
