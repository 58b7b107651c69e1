// Velmora installed as a user installs it: `cmake --install` into a scratch
// prefix, a scratch home, and the launcher started the way a desktop starts
// it. Velmora comes up on Qt's offscreen platform and is then ended by
// SIGTERM, which closes it as the close box does, so its settings file says
// which lists it had. The signal is held back (blocked) from the start, so it
// waits for Velmora's windows instead of for a guessed moment.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/Settings.h"
#include "catalog/ConfScanner.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ProgramFolder.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::ProcessEndsWithin;

constexpr const char* kSystemConf = "/etc/avrdude.conf";

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const fs::path& path, const std::string& text, bool executable = false)
{
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

struct Outcome {
    int exitCode = -1;
    std::string errors;
};

// How long a launcher may take before it counts as hung: far beyond a start
// on a loaded machine, short of the suite's limit.
constexpr int kHungSeconds = 120;

// Runs a program with exactly the environment given, its error output
// caught, in its own process group and in `cwd` when one is given; with
// holdSignal, SIGTERM is blocked in the child and sent at once. A program
// that has not ended after kHungSeconds is killed with its group and
// reported as exit code -2.
Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& scratch,
            bool holdSignal, const fs::path& cwd = {})
{
    const fs::path errors = scratch / "stderr.txt";
    velmora::testing::SpawnOptions options;
    options.environment = &env;
    options.errorFile = errors.string();
    options.folder = cwd.string();
    options.holdTerminate = holdSignal;
    options.ownGroup = true;
    Outcome outcome;
    const pid_t pid = velmora::testing::Spawn(argv, options);
    if (pid < 0)
        return outcome;
    if (holdSignal)
        kill(pid, SIGTERM);
    if (!ProcessEndsWithin(pid, kHungSeconds)) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        (void)velmora::testing::Reap(pid);
        outcome.exitCode = -2;
        outcome.errors = "did not end within " + std::to_string(kHungSeconds) + " s\n" + ReadWhole(errors);
        return outcome;
    }
    outcome.exitCode = velmora::testing::Reap(pid);
    outcome.errors = ReadWhole(errors);
    return outcome;
}

// The variables a desktop session passes on, without a display (no message
// box) and with the windows offscreen. Sanitizer settings pass through.
std::vector<std::string> SessionEnvironment(const fs::path& home, const std::string& path,
                                            const std::optional<fs::path>& dataHome = {})
{
    std::vector<std::string> env = {"HOME=" + home.string(), "PATH=" + path, "QT_QPA_PLATFORM=offscreen",
                                    "XDG_RUNTIME_DIR=" + (home / "run").string(), "LC_ALL=C.UTF-8"};
    if (dataHome)
        env.push_back("XDG_DATA_HOME=" + dataHome->string());
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

std::vector<std::string> CatalogItems(const std::string& conf, bool parts)
{
    std::vector<std::string> items;
    velmora::PartList records;
    int count = parts ? velmora::LoadCatalogSection(conf, velmora::kPartHeader, std::nullopt, items, "part",
                                                    &records)
                      : velmora::LoadCatalogSection(conf, velmora::kProgrammerHeader,
                                                    std::string_view(velmora::kPartHeader), items, "programmer",
                                                    nullptr);
    EXPECT_GT(count, 0) << conf;
    return items;
}

// What Velmora stored at its close: the items at the programmer and part
// indices it started with (57 and 1 on a fresh start), as the lists it read
// from `conf` have them.
void ExpectListsOf(const fs::path& folder, const std::string& conf, std::size_t programmer = 57,
                   std::size_t part = 1)
{
    velmora::SettingsFile settings((folder / "velmora.ini").string());
    const std::vector<std::string> programmers = CatalogItems(conf, false);
    const std::vector<std::string> parts = CatalogItems(conf, true);
    ASSERT_GT(programmers.size(), programmer);
    ASSERT_GT(parts.size(), part);
    EXPECT_EQ(settings.ReadString("Settings", "programmername", ""), programmers[programmer]);
    EXPECT_EQ(settings.ReadString("Settings", "partname", ""), parts[part]);
}

// Velmora installed into the scratch prefix (the fixture packaging.InstallIntoScratchPrefix).
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::is_regular_file(Installed("bin/velmora"))) << "not installed into " << prefix_;
        char pattern[] = "/tmp/velmora-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override
    {
        if (!home.empty())
            fs::remove_all(home);
    }

    [[nodiscard]] std::string Launcher() const { return (prefix_ / "bin" / "velmora").string(); }
    [[nodiscard]] fs::path Installed(const std::string& relative) const { return prefix_ / relative; }

    // A folder of the few commands the launcher uses, and nothing else.
    [[nodiscard]] fs::path ToolsWithoutAvrdude() const
    {
        const fs::path bin = home / "bin";
        fs::create_directories(bin);
        for (const char* tool : {"readlink", "dirname", "timeout", "grep", "mkdir", "ln", "cmp", "cp", "chmod",
                                 "mv", "rm", "bash"}) {
            for (const char* folder : {"/usr/bin/", "/bin/"}) {
                const fs::path found = fs::path(folder) / tool;
                if (fs::exists(found) && !fs::exists(bin / tool))
                    fs::create_symlink(found, bin / tool);
            }
        }
        return bin;
    }

    fs::path home;
    const fs::path prefix_ = VELMORA_TEST_PREFIX;
};

TEST_F(InstallTest, InstallsTheLauncherTheProgramAndTheDesktopFiles)
{
    for (const char* file : {"bin/velmora", "libexec/velmora/velmora", "libexec/velmora/velmora-notice"}) {
        EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
        EXPECT_EQ(access(Installed(file).c_str(), X_OK), 0) << file;
    }
    EXPECT_TRUE(fs::is_regular_file(Installed("share/applications/example.velmora.Velmora.desktop")));
    EXPECT_TRUE(fs::is_regular_file(Installed("share/metainfo/example.velmora.Velmora.metainfo.xml")));
    const std::string icon = ReadWhole(Installed("share/icons/hicolor/scalable/apps/example.velmora.Velmora.svg"));
    EXPECT_NE(icon.find("<svg"), std::string::npos);
}

TEST_F(InstallTest, LauncherStartsVelmoraInTheUsersFolderOnTheSystemCatalog)
{
    if (!fs::exists("/usr/bin/avrdude") || !fs::exists(kSystemConf))
        GTEST_SKIP() << "Debian's avrdude is not installed";
    const Outcome outcome = RunProgram({Launcher()}, SessionEnvironment(home, "/usr/bin:/bin"), home, true);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;

    const fs::path folder = home / ".local/share/velmora";
    EXPECT_EQ(fs::read_symlink(folder / "avrdude.exe"), fs::canonical("/usr/bin/avrdude"));
    EXPECT_EQ(fs::read_symlink(folder / "avrdude.conf"), fs::canonical(kSystemConf));
    // A copy, not a link: the folder is where the executable lies.
    EXPECT_FALSE(fs::is_symlink(folder / "velmora"));
    EXPECT_EQ(ReadWhole(folder / "velmora"), ReadWhole(Installed("libexec/velmora/velmora")));
    ExpectListsOf(folder, kSystemConf);

    // A second start reuses the folder and keeps the settings of the first.
    velmora::SettingsFile settings((folder / "velmora.ini").string());
    ASSERT_TRUE(settings.WriteString("Settings", "AdditionalParameters", "-B 57600"));
    const Outcome again = RunProgram({Launcher()}, SessionEnvironment(home, "/usr/bin:/bin"), home, true);
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(velmora::SettingsFile((folder / "velmora.ini").string())
                  .ReadString("Settings", "AdditionalParameters", ""),
              "-B 57600");
}

// The tool as the user's PATH has it, the configuration file it names, and
// what the user already put into the folder.
TEST_F(InstallTest, LauncherTakesTheConfigurationTheToolNamesAndKeepsTheUsersFiles)
{
    const std::string demoConf = velmora::testing::DemoConfPath();
    const fs::path confFolder = home / "conf with \"quotes\" and $(blanks)";
    fs::create_directories(confFolder);
    fs::copy_file(demoConf, confFolder / "avrdude.conf");

    struct Case {
        const char* name;
        std::string banner;          // what the stand-in avrdude says of itself
        bool ownConf;                // the user put a regular avrdude.conf into the folder
        fs::path expectedConf;       // where avrdude.conf is to point (or the user's own file)
        bool staleToolLink = false;  // avrdude.exe leads to a tool that is gone
    };
    const Case cases[] = {
        {"quoted", "         System wide configuration file is \"" + (confFolder / "avrdude.conf").string() + "\"",
         false, confFolder / "avrdude.conf"},
        {"bare", "         System wide configuration file is " + (confFolder / "avrdude.conf").string(), false,
         confFolder / "avrdude.conf"},
        {"own file kept", "         System wide configuration file is /nonexistent/avrdude.conf", true, {}},
        {"stale link renewed, nothing named", "avrdude: Version 9.9", false, fs::canonical(kSystemConf), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseHome = home / c.name;
        const fs::path dataHome = caseHome / "data";
        const fs::path bin = caseHome / "bin";
        fs::create_directories(bin);
        fs::create_directories(caseHome / "run");
        fs::permissions(caseHome / "run", fs::perms::owner_all, fs::perm_options::replace);
        // The banner goes to stderr, as avrdude prints it; the name is taken literally.
        std::ofstream(caseHome / "banner.txt") << c.banner << "\n";
        WriteWhole(bin / "avrdude", "#!/bin/sh\ncat '" + (caseHome / "banner.txt").string() + "' >&2\nexit 1\n",
                   true);
        // The user's settings from an earlier start pick items the small catalog has.
        const fs::path folder = dataHome / "velmora";
        fs::create_directories(folder);
        WriteWhole(folder / "velmora.ini", "[Settings]\nprogrammer=3\npart=2\n");
        if (c.ownConf)
            fs::copy_file(demoConf, folder / "avrdude.conf");
        if (c.staleToolLink)
            fs::create_symlink("/usr/local/bin/gone/avrdude", folder / "avrdude.exe");

        const Outcome outcome =
            RunProgram({Launcher()}, SessionEnvironment(caseHome, bin.string() + ":/usr/bin:/bin", dataHome), caseHome, true);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(fs::read_symlink(folder / "avrdude.exe"), bin / "avrdude");
        if (c.ownConf) {
            EXPECT_FALSE(fs::is_symlink(folder / "avrdude.conf"));
            EXPECT_EQ(ReadWhole(folder / "avrdude.conf"), ReadWhole(demoConf));
        } else {
            EXPECT_EQ(fs::read_symlink(folder / "avrdude.conf"), c.expectedConf);
        }
        ExpectListsOf(folder, c.ownConf || c.expectedConf == confFolder / "avrdude.conf" ? demoConf
                                                                                          : kSystemConf,
                      3, 2);
    }
}

// What would hold the start or break it: a tool that ignores SIGTERM during
// its banner and leaves a child, a folder where the program's copy goes, a
// relative name for the configuration file, and one that names no regular
// file. The start waits for nothing it does not need, kills what does not
// end, links only a regular file by its absolute name and says what is wrong.
TEST_F(InstallTest, LauncherNeitherHangsNorLinksWhatVelmoraCannotRead)
{
    const std::string demoConf = velmora::testing::DemoConfPath();
    struct Case {
        const char* name;
        std::string named;     // the configuration file the tool names; {} for caseHome/conf/avrdude.conf
        bool stubborn = false;  // the tool ignores SIGTERM, runs on and has a child
        bool programFolder = false;  // a folder named velmora where the program's copy goes
        bool relative = false;       // started in caseHome/conf
        std::string error;           // what the launcher says; empty: Velmora starts
    };
    const Case cases[] = {
        {"a tool that ignores SIGTERM and leaves a child", {}, true, false, false, {}},
        {"a folder in place of the program's copy", {}, false, true, false, "is not Velmora's program but a folder"},
        {"a relative name", "avrdude.conf", false, false, true, {}},
        {"a named pipe", "FIFO", false, false, false, "is not a regular file"},
        {"a device", "/dev/zero", false, false, false, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path caseHome = home / c.name;
        const fs::path dataHome = caseHome / "data";
        const fs::path bin = caseHome / "bin";
        const fs::path folder = dataHome / "velmora";
        const fs::path conf = caseHome / "conf" / "avrdude.conf";
        fs::create_directories(bin);
        fs::create_directories(conf.parent_path());
        fs::copy_file(demoConf, conf);
        fs::create_directories(caseHome / "run");
        fs::permissions(caseHome / "run", fs::perms::owner_all, fs::perm_options::replace);
        std::string named = c.named.empty() ? conf.string() : c.named;
        if (named == "FIFO") {
            named = (caseHome / "conf.fifo").string();
            ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
        }
        std::ofstream(caseHome / "banner.txt") << "         System wide configuration file is " << named << "\n";
        const fs::path pids = caseHome / "pids";
        std::string tool = "#!/bin/sh\n";
        if (c.stubborn)
            tool += "sleep 600 &\necho \"$$ $!\" > '" + pids.string() + "'\ntrap '' TERM\n";
        tool += "cat '" + (caseHome / "banner.txt").string() + "' >&2\n";
        tool += c.stubborn ? "exec sleep 600\n" : "exit 1\n";
        WriteWhole(bin / "avrdude", tool, true);
        if (c.programFolder)
            fs::create_directories(folder / "velmora");
        // The user's settings from an earlier start pick items the small catalog has.
        fs::create_directories(folder);
        WriteWhole(folder / "velmora.ini", "[Settings]\nprogrammer=3\npart=2\n");

        const Outcome outcome = RunProgram({Launcher()}, SessionEnvironment(caseHome, bin.string() + ":/usr/bin:/bin", dataHome),
                                           caseHome, true, c.relative ? conf.parent_path() : fs::path());
        if (!c.error.empty()) {
            EXPECT_EQ(outcome.exitCode, 1) << outcome.errors;
            EXPECT_NE(outcome.errors.find(c.error), std::string::npos) << outcome.errors;
            if (c.programFolder) {
                EXPECT_TRUE(fs::is_empty(folder / "velmora")) << "the program was copied into the folder";
            } else {
                std::error_code error;
                EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "avrdude.conf", error))) << "linked all the same";
            }
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
        if (outcome.exitCode != 0)
            continue;
        EXPECT_EQ(fs::read_symlink(folder / "avrdude.conf"), conf);
        ExpectListsOf(folder, demoConf, 3, 2);
        if (c.stubborn) {
            pid_t toolPid = 0;
            pid_t child = 0;
            std::ifstream(pids) >> toolPid >> child;
            ASSERT_GT(child, 0);
            EXPECT_TRUE(ProcessEndsWithin(toolPid, 20)) << "the tool ran on";
            EXPECT_TRUE(ProcessEndsWithin(child, 20)) << "the tool's child ran on";
            kill(toolPid, SIGKILL);
            kill(child, SIGKILL);
        }
    }
}

TEST_F(InstallTest, WithoutAvrdudeTheLauncherNamesThePackageAndStartsNothing)
{
    // The launcher beside a message box that only notes what it was to show.
    const fs::path tree = home / "tree";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "libexec/velmora");
    fs::copy_file(Installed("bin/velmora"), tree / "bin/velmora");
    const fs::path shown = home / "shown.txt";
    WriteWhole(tree / "libexec/velmora/velmora-notice",
               "#!/bin/sh\nprintf '%s' \"$1\" > '" + shown.string() + "'\n", true);

    struct Case {
        const char* name;
        std::vector<std::string> display;  // the session's display variables
        bool boxShown;
    };
    const Case cases[] = {
        {"no display", {}, false},
        {"X display", {"DISPLAY=:0"}, true},
        {"Wayland display", {"WAYLAND_DISPLAY=wayland-0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(shown);
        std::vector<std::string> env = SessionEnvironment(home, ToolsWithoutAvrdude().string());
        env.insert(env.end(), c.display.begin(), c.display.end());
        const Outcome outcome = RunProgram({(tree / "bin/velmora").string()}, env, home, false);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.errors.find("Install the package \"avrdude\""), std::string::npos) << outcome.errors;
        EXPECT_FALSE(fs::exists(home / ".local/share/velmora"));
        ASSERT_EQ(fs::exists(shown), c.boxShown);
        if (c.boxShown)
            EXPECT_EQ("velmora: " + ReadWhole(shown) + "\n", outcome.errors);
    }
}

}  // namespace
