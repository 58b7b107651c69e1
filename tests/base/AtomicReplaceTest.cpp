#include "base/AtomicReplace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/base/TempFolder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const std::string kOld = "the old text\n";

// Runs body in a child process whose files may not grow past 512 bytes, so
// that a longer write fails part way (EFBIG) as on a disk that runs full.
// The child's exit code: body's result, 3 when the limit could not be set.
int ExitCodeUnderFileSizeLimit(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{512, 512};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What each kind of place the name can stand for gets, and what the folder
// holds afterwards: never a temporary file.
TEST(AtomicReplaceTest, EachKindOfTarget)
{
    struct Row {
        const char* what;
        std::function<void(const TempFolder&)> prepare;
        bool saved;
        std::string textOfFile;  // the text of "file" afterwards
        std::vector<std::string> entries;
    };
    const Row rows[] = {
        {"a new file", [](const TempFolder&) {}, true, "new", {"file"}},
        {"an old file", [](const TempFolder& f) { f.Write("file", kOld); }, true, "new", {"file"}},
        {"a link to a file keeps the link",
         [](const TempFolder& f) {
             f.Write("file", kOld);
             fs::create_symlink("file", f.Path() / "name");
         },
         true, "new", {"file", "name"}},
        {"a link to a link",
         [](const TempFolder& f) {
             f.Write("file", kOld);
             fs::create_symlink("file", f.Path() / "middle");
             fs::create_symlink(f.Path() / "middle", f.Path() / "name");
         },
         true, "new", {"file", "middle", "name"}},
        {"a link that points nowhere yet creates its target",
         [](const TempFolder& f) { fs::create_symlink("file", f.Path() / "name"); }, true, "new", {"file", "name"}},
        {"a folder is refused",
         [](const TempFolder& f) {
             f.Write("file", kOld);
             fs::create_directory(f.Path() / "name");
         },
         false, kOld, {"file", "name"}},
        {"a device is written in place",
         [](const TempFolder& f) {
             f.Write("file", kOld);
             fs::create_symlink("/dev/null", f.Path() / "name");
         },
         true, kOld, {"file", "name"}},
        {"a device that fails every write (a full disk)",
         [](const TempFolder& f) {
             f.Write("file", kOld);
             fs::create_symlink("/dev/full", f.Path() / "name");
         },
         false, kOld, {"file", "name"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TempFolder folder;
        row.prepare(folder);
        // The name given is "name" where the row made one, and keeps its kind.
        const fs::path given = folder.Path() / "name";
        const fs::file_type kind = fs::symlink_status(given).type();
        const std::string name = kind == fs::file_type::not_found ? "file" : "name";
        EXPECT_EQ(ReplaceFileAtomically(folder / name, "new"), row.saved);
        EXPECT_EQ(folder.Read("file"), row.textOfFile);
        EXPECT_EQ(folder.Entries(), row.entries);
        EXPECT_EQ(fs::symlink_status(given).type(), kind);
    }
}

TEST(AtomicReplaceTest, TheNewFileKeepsTheOldOnesPermissions)
{
    const TempFolder folder;
    const std::string path = folder.Write("file", kOld);
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}, mode_t{0755}}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(ReplaceFileAtomically(path, std::to_string(mode)));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(folder.Read("file"), std::to_string(mode));
    }
}

// The write of a longer text than the child's file size limit fails part way.
TEST(AtomicReplaceTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole)
{
    const TempFolder folder;
    const std::string path = folder.Write("file", kOld);
    EXPECT_EQ(ExitCodeUnderFileSizeLimit([&] { return ReplaceFileAtomically(path, std::string(4096, 'n')) ? 1 : 0; }),
              0)
        << "1: the write passed for saved, 3: no file size limit";
    EXPECT_EQ(folder.Read("file"), kOld);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"file"}) << "no half-written file stays behind";
}

// A new file only where the name is free: nothing already there is written
// over or followed, a link that points nowhere included.
TEST(AtomicReplaceTest, CreateMakesOnlyANewFileAndFollowsNoLink)
{
    struct Row {
        const char* what;
        std::function<void(const TempFolder&)> prepare;
        int result;
        std::vector<std::string> entries;
    };
    const Row rows[] = {
        {"a free name", [](const TempFolder&) {}, 0, {"name"}},
        {"an old file stays", [](const TempFolder& f) { f.Write("name", kOld); }, EEXIST, {"name"}},
        {"a link that points nowhere creates no target",
         [](const TempFolder& f) { fs::create_symlink(f.Path() / "outside", f.Path() / "name"); }, EEXIST, {"name"}},
        {"a link to a file leaves the file",
         [](const TempFolder& f) {
             f.Write("file", kOld);
             fs::create_symlink("file", f.Path() / "name");
         },
         EEXIST, {"file", "name"}},
        {"a folder", [](const TempFolder& f) { fs::create_directory(f.Path() / "name"); }, EEXIST, {"name"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TempFolder folder;
        row.prepare(folder);
        EXPECT_EQ(CreateFileAtomically(folder / "name", "new"), row.result);
        EXPECT_EQ(folder.Entries(), row.entries);
        if (row.result == 0) {
            EXPECT_EQ(folder.Read("name"), "new");
        } else if (fs::is_regular_file(folder.Path() / "file")) {
            EXPECT_EQ(folder.Read("file"), kOld);
        }
    }
    const TempFolder folder;
    EXPECT_EQ(CreateFileAtomically(folder / "missing/name", "new"), ENOENT);
    EXPECT_EQ(CreateFileAtomically(folder / std::string(300, 'n'), "new"), ENAMETOOLONG);

    // A write that fails half way leaves no file of that name, nor a
    // temporary one.
    EXPECT_EQ(ExitCodeUnderFileSizeLimit(
                  [&] { return CreateFileAtomically(folder / "cut", std::string(4096, 'n')) == EFBIG ? 0 : 1; }),
              0)
        << "1: not failed with EFBIG, 3: no file size limit";
    EXPECT_TRUE(folder.Entries().empty());
}

}  // namespace
}  // namespace velmora
