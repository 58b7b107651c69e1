#include "app/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include "tests/support/ProgramFolder.h"

namespace velmora {
namespace {

using testing::ProgramFolder;

TEST(SettingsFile, IntegersParseLikeTheOriginalReader)
{
    struct Row {
        const char* text;
        bool ok;
        int value;
    };
    const Row rows[] = {
        {"57", true, 57},       {"-1", true, -1},        {"+3", true, 3},
        {"0x1F", true, 31},     {"$10", true, 16},       {"", false, 0},
        {"12abc", false, 0},    {"abc", false, 0},       {"-", false, 0},
        {"0x", false, 0},       {"99999999999", false, 0}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1}, {"1 2", false, 0},
    };
    for (const Row& row : rows) {
        int value = 0;
        EXPECT_EQ(ParseSettingsInteger(row.text, value), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

TEST(SettingsFile, MissingFileAndGarbageGiveDefaults)
{
    ProgramFolder folder;
    SettingsFile missing(folder.WithSeparator() + "none.ini");
    EXPECT_EQ(missing.ReadInteger("Common", "FormHeight", 480), 480);
    EXPECT_EQ(missing.ReadString("Settings", "portname", "com1"), "com1");

    std::string garbage = "[Common]\nFormHeight=tall\nFormVertPosition=\n[Settings]\nport=1e3\n";
    garbage += std::string(5000, 'x') + "\n";
    garbage += std::string("\x01\x02\xff\xfe=\x80\n", 7);
    folder.WriteFile("garbage.ini", garbage);
    SettingsFile settings(folder.WithSeparator() + "garbage.ini");
    EXPECT_EQ(settings.ReadInteger("Common", "FormHeight", 480), 480);
    EXPECT_EQ(settings.ReadInteger("Common", "FormVertPosition", 0), 0);
    EXPECT_EQ(settings.ReadInteger("Settings", "port", 0), 0);
}

TEST(SettingsFile, TextsReadBackExactly)
{
    ProgramFolder folder;
    const std::string path = folder.WithSeparator() + "velmora.ini";
    const std::string texts[] = {
        "a=b", "x;y", "1,2,3", "#not a comment", "  leading", "trailing  ", " both ",
        "\"quoted\"", "\"half", "", "C:\\avr\\flash.hex", "-B 57600 -F",
    };
    {
        SettingsFile settings(path);
        for (std::size_t i = 0; i < std::size(texts); ++i)
            ASSERT_TRUE(settings.WriteString("DataBuffer", "key" + std::to_string(i), texts[i]));
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", -7));
    }
    SettingsFile settings(path);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(settings.ReadString("DataBuffer", "key" + std::to_string(i), "?"), texts[i]) << texts[i];
    EXPECT_EQ(settings.ReadInteger("Common", "FormHeight", 0), -7);
}

TEST(SettingsFile, QuotedTextsSurviveTheWritesOfLaterSessions)
{
    ProgramFolder folder;
    const std::string path = folder.WithSeparator() + "velmora.ini";
    const std::string texts[] = {"\"quoted\"", "\"\"", "\"\"\"", "\";x=\"", "\" a \""};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        SettingsFile settings(path);
        ASSERT_TRUE(settings.WriteString("DataBuffer", "key" + std::to_string(i), texts[i]));
        EXPECT_EQ(settings.ReadString("DataBuffer", "key" + std::to_string(i), "?"), texts[i]);
    }
    // Every later session loads the file and writes other keys.
    for (int session = 0; session < 3; ++session) {
        SettingsFile settings(path);
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", session));
    }
    SettingsFile settings(path);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(settings.ReadString("DataBuffer", "key" + std::to_string(i), "?"), texts[i]) << texts[i];
}

TEST(SettingsFile, TextsWithLineBreaksReadBackExactlyAndTouchNothingElse)
{
    const std::string texts[] = {
        "a\nb",
        "a\r\nb",
        "a\rb",
        "x\n[Settings]",
        "x\nportname=evil",
        "x\nEND\nportname=evil",
        "END\nx\nEND1",
        "name.hex\n",
        "name.hex\r\n",
        "name.hex\r",
        "a\n\nb",
        "\n",
        "\r",
        "\r\n\r\n",
        "\nportname=evil",
        " a\nb ",
        "\"a\nb\"",
        "a\n; a comment",
        "<<<END",
        "<<<",
        "a\n<<<END\nb",
        "x\nend\nportname=evil",
    };
    for (const std::string& text : texts) {
        ProgramFolder folder;
        folder.WriteFile("velmora.ini", "[Common]\nFormHeight=600\n[Settings]\nportname=usb\n; the end\n");
        const std::string path = folder.WithSeparator() + "velmora.ini";
        {
            SettingsFile settings(path);
            ASSERT_TRUE(settings.WriteString("DataBuffer", "FlashFileName", text));
            EXPECT_EQ(settings.ReadString("DataBuffer", "FlashFileName", "?"), text);
        }
        {
            // A later session reads it and writes another key.
            SettingsFile settings(path);
            EXPECT_EQ(settings.ReadString("DataBuffer", "FlashFileName", "?"), text);
            ASSERT_TRUE(settings.WriteString("DataBuffer", "EepromFileName", "e.hex"));
        }
        const std::string file = folder.ReadFile("velmora.ini");
        SettingsFile settings(path);
        EXPECT_EQ(settings.ReadString("DataBuffer", "FlashFileName", "?"), text) << file;
        EXPECT_EQ(settings.ReadString("DataBuffer", "EepromFileName", "?"), "e.hex") << file;
        EXPECT_EQ(settings.ReadInteger("Common", "FormHeight", 0), 600) << file;
        EXPECT_EQ(settings.ReadString("Settings", "portname", "?"), "usb") << file;
        EXPECT_EQ(settings.ReadString("DataBuffer", "portname", "none"), "none") << file;
        EXPECT_NE(file.find("portname=usb\n; the end\n"), std::string::npos) << "the comment in place: " << file;
        EXPECT_EQ(file.find("; the end"), file.rfind("; the end")) << "the comment once: " << file;
    }
}

TEST(SettingsFile, ALineBreakInAFileNameCannotSetOtherKeys)
{
    // A file name chosen in the file dialog may hold line breaks on Linux.
    const std::string names[] = {
        "x\n[Settings]\nAdditionalParameters=-U flash:w:evil.hex",
        "x\r\n[Settings]\r\nAdditionalParameters=-U flash:w:evil.hex\r\n",
        "x\r[Settings]\rAdditionalParameters=-U flash:w:evil.hex",
        "x\nEND\n[Settings]\nAdditionalParameters=-U flash:w:evil.hex\nEND",
        "x\nEND_OF_TEXT\n[Settings]\nAdditionalParameters=-U flash:w:evil.hex",
    };
    for (const std::string& name : names) {
        for (const bool withParameters : {false, true}) {
            ProgramFolder folder;
            folder.WriteFile("velmora.ini", withParameters ? "[Settings]\nAdditionalParameters=-B 4\n" : "");
            const std::string path = folder.WithSeparator() + "velmora.ini";
            {
                SettingsFile settings(path);
                ASSERT_TRUE(settings.WriteString("DataBuffer", "FlashFileName", name));
            }
            SettingsFile settings(path);
            EXPECT_EQ(settings.ReadString("Settings", "AdditionalParameters", "none"), withParameters ? "-B 4" : "none")
                << folder.ReadFile("velmora.ini");
            EXPECT_EQ(settings.ReadString("DataBuffer", "AdditionalParameters", "none"), "none");
            EXPECT_EQ(settings.ReadString("DataBuffer", "FlashFileName", "?"), name);
        }
    }
}

TEST(SettingsFile, FilesOfEarlierVersionsReadAsBeforeAndKeepTheirLines)
{
    struct Row {
        const char* file;
        std::vector<std::pair<const char*, const char*>> values;  // Settings keys as read
        const char* saved;  // after a write of Common/FormHeight
    };
    const Row rows[] = {
        {"[Settings]\nport=2\nportname=usb\n", {{"port", "2"}, {"portname", "usb"}},
         "[Settings]\nport=2\nportname=usb\n[Common]\nFormHeight=500\n"},
        {"[Settings]\r\nportname = \"  usb  \"\r\n\r\nA=x;y\r\n", {{"portname", "  usb  "}, {"A", "x;y"}},
         "[Settings]\r\nportname = \"  usb  \"\r\n\r\nA=x;y\r\n[Common]\r\nFormHeight=500\r\n"},
        {"; mine\n[Settings]\nA=\"q\"\nB=\n", {{"A", "q"}, {"B", ""}},
         "; mine\n[Settings]\nA=\"q\"\nB=\n[Common]\nFormHeight=500\n"},
        // "<<<" without its closing tag is a one-line text, as it always was.
        {"[Settings]\nA=<<<X\nB=1\n[Common]\nC=2\n", {{"A", "<<<X"}, {"B", "1"}},
         "[Settings]\nA=<<<X\nB=1\n[Common]\nC=2\nFormHeight=500\n"},
        {"[Settings]\nA=<<<\nB=<<<a b\n", {{"A", "<<<"}, {"B", "<<<a b"}},
         "[Settings]\nA=<<<\nB=<<<a b\n[Common]\nFormHeight=500\n"},
        // Files SimpleIni wrote in its multi-line form.
        {"[Settings]\nA=<<<END_OF_TEXT\nl1\n\nl2\nEND_OF_TEXT\nB=1\n", {{"A", "l1\n\nl2"}, {"B", "1"}},
         "[Settings]\nA=<<<END_OF_TEXT\nl1\n\nl2\nEND_OF_TEXT\nB=1\n[Common]\nFormHeight=500\n"},
        {"[Settings]\r\nA=<<<END_OF_TEXT\r\nl1\r\nl2\r\nEND_OF_TEXT\r\nB=1\r\n", {{"A", "l1\r\nl2"}, {"B", "1"}},
         "[Settings]\r\nA=<<<END_OF_TEXT\r\nl1\r\nl2\r\nEND_OF_TEXT\r\nB=1\r\n[Common]\r\nFormHeight=500\r\n"},
    };
    for (const Row& row : rows) {
        ProgramFolder folder;
        folder.WriteFile("velmora.ini", row.file);
        const std::string path = folder.WithSeparator() + "velmora.ini";
        {
            SettingsFile settings(path);
            for (const auto& [key, value] : row.values)
                EXPECT_EQ(settings.ReadString("Settings", key, "?"), value) << row.file;
            ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", 500));
        }
        EXPECT_EQ(folder.ReadFile("velmora.ini"), row.saved);
        SettingsFile settings(path);
        for (const auto& [key, value] : row.values)
            EXPECT_EQ(settings.ReadString("Settings", key, "?"), value) << row.file;
        EXPECT_EQ(settings.ReadInteger("Common", "C", 2), 2) << row.file;
    }
}

TEST(SettingsFile, AKeyNameThatStartsWithAByteOrderMarkStaysAKey)
{
    // Saved first in the file, the mark would be taken for the file's
    // encoding and "[Mine]" would open a section holding "other".
    ProgramFolder folder;
    folder.WriteFile("velmora.ini", "[]\n\xEF\xBB\xBF[Mine]x=usb\nother=2\n");
    const std::string path = folder.WithSeparator() + "velmora.ini";
    for (int session = 0; session < 2; ++session) {
        SettingsFile settings(path);
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", 500 + session));
    }
    SettingsFile settings(path);
    EXPECT_EQ(settings.ReadString("", "\xEF\xBB\xBF[Mine]x", "?"), "usb") << folder.ReadFile("velmora.ini");
    EXPECT_EQ(settings.ReadString("", "other", "?"), "2");
    EXPECT_EQ(settings.ReadString("Mine", "other", "none"), "none");
    EXPECT_EQ(settings.ReadInteger("Common", "FormHeight", 0), 501);
}

TEST(SettingsFile, AWriteKeepsTheRestOfTheFile)
{
    ProgramFolder folder;
    folder.WriteFile("velmora.ini",
                     "; written by hand\n[Common]\nFormHeight=600\n\n[Mine]\n# my note\nColour=blue\n");
    {
        SettingsFile settings(folder.WithSeparator() + "velmora.ini");
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", 500));
    }
    std::string text = folder.ReadFile("velmora.ini");
    EXPECT_NE(text.find("; written by hand"), std::string::npos);
    EXPECT_NE(text.find("# my note"), std::string::npos);
    EXPECT_NE(text.find("Colour=blue"), std::string::npos);
    EXPECT_NE(text.find("FormHeight=500"), std::string::npos);
    EXPECT_EQ(text.find("FormHeight=600"), std::string::npos);
}

TEST(SettingsFile, AnUnwritableFileReportsTheFailedWrite)
{
    ProgramFolder folder;
    // A folder in the file's place cannot be written, not even by root.
    std::filesystem::create_directory(folder.Path() / "velmora.ini");
    SettingsFile settings(folder.WithSeparator() + "velmora.ini");
    EXPECT_FALSE(settings.WriteInteger("Common", "FormHeight", 500));
}

TEST(SettingsFile, AFullDiskReportsTheFailedWrite)
{
    ProgramFolder folder;
    // /dev/full opens for writing, but every write fails as on a full disk.
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", folder.Path() / "velmora.ini", error);
    if (error || !std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    SettingsFile settings(folder.WithSeparator() + "velmora.ini");
    EXPECT_FALSE(settings.WriteString("Settings", "portname", "com1"));
}

// Runs body in a child process and returns its exit code (-1 when it died
// of a signal), so that a file size limit or a mount of its own cannot
// reach the other tests.
int RunInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kPrecious = "; my settings\n[Common]\nFormHeight=600\n\n[DataBuffer]\nFlashFileName=precious.hex\n";

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SettingsFile, AWriteThatFailsForSpaceLeavesTheOldFileWhole)
{
    ProgramFolder folder;
    folder.WriteFile("velmora.ini", kPrecious);
    const std::string path = folder.WithSeparator() + "velmora.ini";
    const std::vector<std::string> before = FolderEntries(folder.Path());

    // Files may not grow past 512 bytes in the child, so the write of a long
    // value fails part way (EFBIG) as on a disk that is full.
    const int code = RunInChild([&] {
        const rlimit limit{512, 512};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        SettingsFile settings(path);
        return settings.WriteString("DataBuffer", "FlashFileName", std::string(4096, 'n')) ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << "1: the write passed for saved, 3: no file size limit";
    EXPECT_EQ(folder.ReadFile("velmora.ini"), kPrecious);
    EXPECT_EQ(FolderEntries(folder.Path()), before) << "no half-written file stays behind";

    // Without the limit the same write goes through and keeps the rest.
    SettingsFile settings(path);
    ASSERT_TRUE(settings.WriteString("DataBuffer", "FlashFileName", std::string(4096, 'n')));
    EXPECT_EQ(SettingsFile(path).ReadString("DataBuffer", "FlashFileName", ""), std::string(4096, 'n'));
    EXPECT_EQ(SettingsFile(path).ReadInteger("Common", "FormHeight", 0), 600);
    EXPECT_EQ(FolderEntries(folder.Path()), before);
}

// The same on a real file system that runs full, where the machine lets the
// test mount a small one of its own (root, or a user namespace); skipped
// where it does not.
TEST(SettingsFile, AWriteOnAFullFileSystemLeavesTheOldFileWhole)
{
    ProgramFolder folder;
    const std::filesystem::path mountPoint = folder.Path() / "small";
    std::filesystem::create_directory(mountPoint);
    enum { kKept = 0, kWritePassed = 1, kChanged = 2, kNotFull = 4, kNoMount = 77 };
    const int code = RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return static_cast<int>(kNoMount);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            return static_cast<int>(kNoMount);
        const std::string path = (mountPoint / "velmora.ini").string();
        {
            std::ofstream out(path, std::ios::binary);
            out << kPrecious;
        }
        // Fill what is left of the file system.
        {
            std::ofstream filler(mountPoint / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            for (int i = 0; i < 64 && filler; ++i)
                filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
        }
        SettingsFile settings(path);
        if (settings.WriteString("DataBuffer", "FlashFileName", std::string(8192, 'n')))
            return static_cast<int>(kWritePassed);
        std::ifstream in(path, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text != kPrecious)
            return static_cast<int>(kChanged);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mountPoint))
            ++entries;
        return static_cast<int>(entries == 2 ? kKept : kChanged);
    });
    if (code == kNoMount)
        GTEST_SKIP() << "no small file system of our own here";
    EXPECT_EQ(code, kKept) << "1: the write passed for saved, 2: the old file or the folder changed";
}

TEST(SettingsFile, CommentsAndLinesThatAreNoKeyStayWhereTheyAre)
{
    struct Row {
        const char* file;
        const char* saved;
    };
    const Row rows[] = {
        {"[Common]\nFormHeight=600\n; the last line\n",
         "[Common]\nFormHeight=500\nFormWidth=700\n; the last line\n[Settings]\nportname=usb\n"},
        {"[Common]\nFormHeight=600\n; no line feed",
         "[Common]\nFormHeight=500\nFormWidth=700\n; no line feed\n[Settings]\nportname=usb\n"},
        {"[Common]\nFormHeight=600\n\n# one\n\n# two\n",
         "[Common]\nFormHeight=500\nFormWidth=700\n\n# one\n\n# two\n[Settings]\nportname=usb\n"},
        {"[Common]\r\nFormHeight=600\r\n; windows\r\n",
         "[Common]\r\nFormHeight=500\r\nFormWidth=700\r\n; windows\r\n[Settings]\r\nportname=usb\r\n"},
        {"[Common]\nFormHeight=600\n[Empty]\n  ; indented\n",
         "[Common]\nFormHeight=500\nFormWidth=700\n[Empty]\n  ; indented\n[Settings]\nportname=usb\n"},
        {"[Common]\nFormHeight=600\n# before\nFormWidthpp\n",
         "[Common]\nFormHeight=500\nFormWidth=700\n# before\nFormWidthpp\n[Settings]\nportname=usb\n"},
        // A CR alone ends a line; the file's line ends are its first ones.
        {"[Common]\r\nFormHeight=600\r#cr\r\n",
         "[Common]\r\nFormHeight=500\rFormWidth=700\r\n#cr\r\n[Settings]\r\nportname=usb\r\n"},
        {"; first\n[Common]\nFormHeight=600\n; last\n",
         "; first\n[Common]\nFormHeight=500\nFormWidth=700\n; last\n[Settings]\nportname=usb\n"},
        {"; first\n\n; only comments\n",
         "; first\n\n; only comments\n[Common]\nFormHeight=500\nFormWidth=700\n[Settings]\nportname=usb\n"},
    };
    for (const Row& row : rows) {
        ProgramFolder folder;
        folder.WriteFile("velmora.ini", row.file);
        const std::string path = folder.WithSeparator() + "velmora.ini";
        {
            SettingsFile settings(path);
            ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", 500));
            ASSERT_TRUE(settings.WriteString("Settings", "portname", "usb"));
        }
        {
            SettingsFile settings(path);  // and once more from what was saved
            ASSERT_TRUE(settings.WriteInteger("Common", "FormWidth", 700));
        }
        EXPECT_EQ(folder.ReadFile("velmora.ini"), row.saved);
    }
}

TEST(SettingsFile, AWriteKeepsTheFilesPermissions)
{
    ProgramFolder folder;
    folder.WriteFile("velmora.ini", kPrecious);
    const std::filesystem::path path = folder.Path() / "velmora.ini";
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        SettingsFile settings(path.string());
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", static_cast<int>(mode)));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(info.st_uid, ::getuid());
    }
}

TEST(SettingsFile, AWriteThroughASymbolicLinkUpdatesItsTarget)
{
    ProgramFolder folder;
    std::filesystem::create_directory(folder.Path() / "real");
    folder.WriteFile("real/settings.ini", kPrecious);
    // A relative link, as a user makes one with ln -s.
    std::filesystem::create_symlink("real/settings.ini", folder.Path() / "velmora.ini");
    {
        SettingsFile settings(folder.WithSeparator() + "velmora.ini");
        ASSERT_TRUE(settings.WriteString("Settings", "portname", "usb"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "velmora.ini"));
    const std::string text = folder.ReadFile("real/settings.ini");
    EXPECT_NE(text.find("portname=usb"), std::string::npos) << text;
    EXPECT_NE(text.find("FlashFileName=precious.hex"), std::string::npos) << text;
    EXPECT_EQ(FolderEntries(folder.Path() / "real"), std::vector<std::string>{"settings.ini"});

    // A link whose target does not exist yet creates the target.
    std::filesystem::create_symlink("real/new.ini", folder.Path() / "dangling.ini");
    SettingsFile settings(folder.WithSeparator() + "dangling.ini");
    ASSERT_TRUE(settings.WriteString("Settings", "portname", "lpt1"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "dangling.ini"));
    EXPECT_EQ(SettingsFile(folder.WithSeparator() + "real/new.ini").ReadString("Settings", "portname", ""), "lpt1");
}

}  // namespace
}  // namespace velmora
