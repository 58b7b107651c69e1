#include "base/AtomicReplace.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/PosixIo.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

// The file a write replaces: a symbolic link is followed to its target, so
// that the link stays and the file it points at gets the new text.
fs::path WriteTarget(const fs::path& path)
{
    fs::path target = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error)) || error)
            break;
        const fs::path next = fs::read_symlink(target, error);
        if (error)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// Opened without waiting: a named pipe would otherwise block until a reader
// appears.
bool WriteInPlace(const fs::path& target, std::string_view text)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text.data(), text.size());
    return ::close(fd) == 0 && written;
}

// Writes the text to a new file in folder, named after name, and flushes it
// to the disk; with old, the file takes that file's owner (where allowed)
// and permissions. 0 and the file's path, or the errno value.
int WriteTemporary(const fs::path& folder, const std::string& name, std::string_view text, const struct stat* old,
                   fs::path& temporary)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    if (old != nullptr) {
        // Owner first: a change of owner may clear the set-id bits of the mode.
        if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // Only root may give a file away; the new file then belongs to the writer.
        }
        ::fchmod(fd, old->st_mode & 07777);
    }
    int error = 0;
    if (!WriteAll(fd, text.data(), text.size()) || ::fsync(fd) != 0)
        error = errno != 0 ? errno : EIO;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    return error;
}

// The new name reaches the disk with the folder's entry.
void SyncFolder(const fs::path& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

fs::path FolderOf(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view text)
{
    const fs::path target = WriteTarget(path);
    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (hadFile && S_ISDIR(old.st_mode))
        return false;
    if (hadFile && !S_ISREG(old.st_mode))
        return WriteInPlace(target, text);

    const fs::path folder = FolderOf(target);
    fs::path temporary;
    if (WriteTemporary(folder, target.filename().string(), text, hadFile ? &old : nullptr, temporary) != 0)
        return false;
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

int CreateFileAtomically(const std::string& path, std::string_view text)
{
    const fs::path target(path);
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0)
        return EEXIST;
    const fs::path folder = FolderOf(target);
    fs::path temporary;
    if (const int error = WriteTemporary(folder, target.filename().string(), text, nullptr, temporary); error != 0)
        return error;
    // Given the name only where nothing has it: renameat2 refuses an
    // existing entry; where the file system cannot do that, a hard link
    // (which never replaces either) and the temporary name's removal.
    int error = 0;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL || error == ENOSYS)
            error = ::link(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
        ::unlink(temporary.c_str());
    }
    if (error == 0)
        SyncFolder(folder);
    return error;
}

}  // namespace velmora
