#include "app/Settings.h"

// Texts are 8-bit and stored as they are: no UTF-8 conversion.
#define SI_NO_CONVERSION
// Debian's header holds the library's template code behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalog/HexDigit.h"

namespace velmora {

struct SettingsFile::Ini {
    CSimpleIniA file{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
    // Comment lines after the last key or section: the library ties a
    // comment to the entry that follows it and drops one that has none.
    std::string trailingComment;
};

namespace {

// The library keeps leading and trailing blanks of a value only inside
// quotes, and it strips one pair of quotes when it reads a value back. A value
// that itself starts and ends with a quote therefore gets a second pair, so
// that every text reads back exactly as it was written.
std::string ProtectQuotes(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return '"' + value + '"';
    return value;
}

// The text of a value as the file holds it after ProtectQuotes: every value
// kept in memory is in that form, as it will be saved.
std::string UnprotectQuotes(const std::string& value)
{
    if (value.size() >= 4 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

namespace fs = std::filesystem;

// A line the library takes as a section or a key: "[name]", or a key name
// before "=". Comments, blank lines and anything else are not.
bool IsEntryLine(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || line[first] == ';' || line[first] == '#')
        return false;
    if (line[first] == '[')
        return line.find(']', first) != std::string_view::npos;
    const std::size_t equals = line.find('=', first);
    return equals != std::string_view::npos && equals > first;
}

bool IsCommentLine(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (line[first] == ';' || line[first] == '#');
}

// The end of the text from its first comment line after the last section or
// key: the library ties a comment to the entry after it and drops one that
// has none, together with any line it cannot read there. A comment block
// that opens the file is the file's own comment, which the library keeps.
// Empty when no comment follows the last entry.
std::string TrailingComment(const std::string& text)
{
    // Where each line begins. Like the library, a CR alone ends a line too.
    std::vector<std::size_t> starts;
    for (std::size_t pos = 0; pos < text.size();) {
        starts.push_back(pos);
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            break;
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    std::size_t fileComment = 0;  // lines of the file's own comment
    while (fileComment < starts.size() && (text[starts[fileComment]] == ';' || text[starts[fileComment]] == '#'))
        ++fileComment;
    std::size_t tail = text.size();  // start of the trailing comment block
    for (std::size_t i = starts.size(); i-- > fileComment;) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const std::string_view line(text.data() + starts[i], end - starts[i]);
        if (IsEntryLine(line))
            break;
        if (IsCommentLine(line))
            tail = starts[i];
    }
    std::string comment = text.substr(tail);
    if (!comment.empty() && comment.back() != '\n')
        comment += '\n';
    return comment;
}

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

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Something that is not a regular file (a device) has no old text to lose:
// it is written in place.
bool WriteInPlace(const fs::path& target, const std::string& text)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, text);
    return ::close(fd) == 0 && written;
}

// Writes the whole text to a new file next to the target and renames it
// over the target only once it is complete and on the disk, so that a full
// disk or any other failure leaves the old file as it was. The new file
// takes the old file's permissions (and owner, where allowed).
bool ReplaceFile(const fs::path& target, const std::string& text)
{
    struct stat old {};
    const bool hadFile = ::stat(target.c_str(), &old) == 0;
    if (hadFile && S_ISDIR(old.st_mode))
        return false;
    if (hadFile && !S_ISREG(old.st_mode))
        return WriteInPlace(target, text);

    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                              std::to_string(attempt) + ".tmp");
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (hadFile) {
        // Owner first: a change of owner may clear the set-id bits of the mode.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; the new file then belongs to the writer.
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), ini_(std::make_unique<Ini>())
{
    ini_->file.SetQuotes(true);
    ini_->file.SetSpaces(false);
    // A missing or unreadable file simply has no keys: every read gives its
    // default. Only a regular file is read; a folder in its place would give
    // the library a nonsensical size.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error))
        return;
    std::ifstream in(path_, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The library reads up to a NUL byte, if there is one.
    if (in.bad() || ini_->file.LoadData(text) < 0)
        return;
    ini_->trailingComment = TrailingComment(text.substr(0, text.find('\0')));
    // A value read back from "\"\"x\"\"" is "\"x\"", which the library would
    // save as it is and read as "x" next time: protect such values again,
    // so that a key this program does not write keeps its text too.
    CSimpleIniA::TNamesDepend sections;
    ini_->file.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend keys;
        ini_->file.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys) {
            const std::string value = ini_->file.GetValue(section.pItem, key.pItem, "");
            const std::string saved = ProtectQuotes(value);
            if (saved != value)
                ini_->file.SetValue(section.pItem, key.pItem, saved.c_str());
        }
    }
}

SettingsFile::~SettingsFile() = default;

bool ParseSettingsInteger(const std::string& text, int& value)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos >= text.size())
        return false;
    long long result = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0 || digit >= base)
            return false;
        result = result * base + digit;
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result < INT_MIN || result > INT_MAX)
        return false;
    value = static_cast<int>(result);
    return true;
}

int SettingsFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    const char* text = ini_->file.GetValue(section.c_str(), key.c_str(), nullptr);
    int value = defaultValue;
    if (text == nullptr || !ParseSettingsInteger(text, value))
        return defaultValue;
    return value;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const
{
    const char* text = ini_->file.GetValue(section.c_str(), key.c_str(), nullptr);
    return text == nullptr ? defaultValue : UnprotectQuotes(text);
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (ini_->file.SetValue(section.c_str(), key.c_str(), ProtectQuotes(value).c_str()) < 0)
        return false;
    // The library's own file saving ignores failed writes and empties the
    // old file before it writes, so a full disk would pass for a saved file
    // and lose every setting: write the text here and check every step.
    std::string text;
    if (ini_->file.Save(text) < 0)
        return false;
    if (!ini_->trailingComment.empty()) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += ini_->trailingComment;
    }
    return ReplaceFile(WriteTarget(path_), text);
}

}  // namespace velmora
