#include "tool/ChipHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/AtomicReplace.h"
#include "buffers/HexGrid.h"
#include "buffers/ImageFiles.h"
#include "buffers/IntelHex.h"
#include "seams/Silent.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr std::size_t kStampLength = 19;  // "20261222-101503-042"

// A part id comes from a list that can be typed into: only letters, digits
// and "+-." reach a file name, so no id can name another folder.
std::string SafeNamePart(const std::string& text)
{
    std::string safe;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '-' || c == '.';
        safe += plain ? c : '-';
    }
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos)
        safe = "unknown";
    return safe;
}

std::string Stamp(system_clock::time_point time)
{
    const auto since = time.time_since_epoch();
    const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis < 0 ? 0 : millis));
    return text;
}

std::optional<system_clock::time_point> ParseStamp(const std::string& stamp)
{
    std::tm utc{};
    int millis = 0;
    if (stamp.size() < kStampLength ||
        std::sscanf(stamp.c_str(), "%4d%2d%2d-%2d%2d%2d-%3d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                    &utc.tm_min, &utc.tm_sec, &millis) != 7)
        return std::nullopt;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t seconds = timegm(&utc);
    return system_clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

// The image as Velmora's HEX writer puts it out, every byte of it, trailing
// 0xFF included, so that a load gives the recorded size exactly.
std::string HexText(const std::uint8_t* bytes, std::int64_t size)
{
    SilentEvents events;
    IntelHexWriter writer(bytes, size, events);
    std::string text;
    char lines[16 * 1024];
    for (std::size_t n; (n = writer.Next(lines, sizeof lines)) > 0;)
        text.append(lines, n);
    return text;
}

// True when the file, not a link, ends with the end record (and its line
// break): a record cut short by a full disk or a crash lacks it.
bool EndsWithEndRecord(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    char tail[32] = {};
    std::size_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(sizeof tail));
        const ssize_t n = ::pread(fd, tail, sizeof tail, from);
        got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    std::string_view text(tail, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text.ends_with(":00000001FF") || text.ends_with(":00000001ff");
}

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

ChipHistory::ChipHistory(Clock& clock, std::string folder) : clock_(clock), folder_(std::move(folder)) {}

bool ChipHistory::Keep(const std::string& what, const std::string& part, const std::string& memory, bool written,
                       std::int64_t size, const char* extension, const std::function<int(const std::string&)>& create)
{
    std::error_code made;
    fs::create_directories(folder_, made);
    int error = made.value();
    std::string path;
    const auto now = clock_.Now();
    if (error == 0) {
        const std::string stamp = Stamp(now);
        const std::string rest = "_" + SafeNamePart(part) + "_" + memory + (written ? "_written_" : "_read_") +
                                 std::to_string(size) + extension;
        // Two records in the same millisecond: the later one gets a counter,
        // which sorts after the plain stamp; so does a name already taken.
        int n = stamp == lastStamp_ ? sequence_ + 1 : 0;
        lastStamp_ = stamp;
        for (;; ++n) {
            path = folder_ + "/" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n)) + rest;
            error = create(path);
            if (error != EEXIST || n >= 999)
                break;
        }
        sequence_ = n;
    }
    if (error != 0) {
        if (status_ != nullptr)
            status_->AppendLogLine("The chip history did not keep " + what + ": " + Reason(error) + ".");
        return false;
    }
    Prune(path, now);
    return true;
}

bool ChipHistory::RecordImage(const std::string& part, const std::string& memory, bool written,
                              const std::uint8_t* bytes, std::int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    return Keep("this image", part, memory, written, length, ".hex", [&](const std::string& path) {
        return CreateFileAtomically(path, HexText(bytes, length));
    });
}

bool ChipHistory::RecordBytes(const std::string& part, bool written, const std::string& text, std::int64_t byteCount)
{
    if (text.empty())
        return false;
    return Keep("these bytes", part, kFuseMemory, written, byteCount, ".txt",
                [&](const std::string& path) { return CreateFileAtomically(path, text); });
}

std::optional<ChipHistory::Entry> ChipHistory::ParseName(const std::string& folder, const std::string& fileName)
{
    const bool hex = fileName.ends_with(".hex");
    if (!hex && !fileName.ends_with(".txt"))
        return std::nullopt;
    const std::string stem = fileName.substr(0, fileName.size() - 4);
    const std::size_t first = stem.find('_');
    if (first == std::string::npos || first < kStampLength)
        return std::nullopt;
    // From the right: size, direction, memory; the part is what is left.
    const std::size_t sizeCut = stem.rfind('_');
    const std::size_t directionCut = sizeCut == 0 ? std::string::npos : stem.rfind('_', sizeCut - 1);
    const std::size_t memoryCut =
        directionCut == std::string::npos || directionCut == 0 ? std::string::npos : stem.rfind('_', directionCut - 1);
    if (memoryCut == std::string::npos || memoryCut <= first)
        return std::nullopt;
    Entry entry;
    entry.path = folder + "/" + fileName;
    entry.stamp = stem.substr(0, first);
    entry.part = stem.substr(first + 1, memoryCut - first - 1);
    entry.memory = stem.substr(memoryCut + 1, directionCut - memoryCut - 1);
    const std::string direction = stem.substr(directionCut + 1, sizeCut - directionCut - 1);
    const std::string size = stem.substr(sizeCut + 1);
    if ((direction != "read" && direction != "written") || size.empty() ||
        size.find_first_not_of("0123456789") != std::string::npos || size.size() > 12 ||
        hex != (entry.memory != kFuseMemory))
        return std::nullopt;
    const std::optional<system_clock::time_point> time = ParseStamp(entry.stamp);
    if (!time)
        return std::nullopt;
    entry.time = *time;
    if (entry.stamp.size() > kStampLength + 1 && entry.stamp[kStampLength] == '-') {
        const std::string counter = entry.stamp.substr(kStampLength + 1);
        if (counter.size() > 3 || counter.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        entry.sequence = std::stoi(counter);
    } else if (entry.stamp.size() != kStampLength) {
        return std::nullopt;
    }
    entry.written = direction == "written";
    entry.size = std::stoll(size);
    return entry;
}

std::vector<ChipHistory::Entry> ChipHistory::Entries(bool imagesOnly) const
{
    std::vector<Entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        // Files of the history only: a link is never one, wherever it leads.
        std::error_code kind;
        if (it->symlink_status(kind).type() != fs::file_type::regular)
            continue;
        std::optional<Entry> entry = ParseName(folder_, it->path().filename().string());
        if (entry && (!imagesOnly || entry->IsImage()))
            entries.push_back(std::move(*entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time)
            return a.time > b.time;
        if (a.sequence != b.sequence)
            return a.sequence > b.sequence;
        return a.path > b.path;
    });
    return entries;
}

void ChipHistory::Prune(const std::string& kept, std::chrono::system_clock::time_point now) const
{
    std::vector<Entry> entries = Entries();
    if (entries.size() <= kKept)
        return;
    // Names stamped later than now come from a clock that was set ahead (or
    // is set back now): they go first, so that records made with the clock
    // as it is are never the ones deleted, however far ahead those names are.
    std::stable_partition(entries.begin(), entries.end(), [now](const Entry& entry) { return entry.time <= now; });
    std::size_t left = entries.size();
    std::error_code error;
    for (auto it = entries.rbegin(); it != entries.rend() && left > kKept; ++it) {
        if (it->path == kept)
            continue;
        fs::remove(it->path, error);
        --left;
    }
}

std::int32_t ChipHistory::LoadImage(const Entry& entry, MemoryBuffer& buffer, Dialogs& dialogs,
                                    EventLoop& events) const
{
    const std::string name = fs::path(entry.path).filename().string();
    if (!EndsWithEndRecord(entry.path)) {
        dialogs.ShowMessage("The chip history's file '" + name +
                            "' is cut short (it has no end record): it was not loaded.");
        return -1;
    }
    // The load's messages are the user's; its indicator says whether it failed.
    SilentStatus load;
    ImageFiles files(load, dialogs, events);
    const std::int32_t length = files.LoadImageFile(entry.path, buffer);
    if (length < 0 || load.IndicatorFill() == IndicatorColour::Red)
        return -1;
    if (buffer.bytes == nullptr || length > entry.size || entry.size > buffer.capacity) {
        dialogs.ShowMessage("The chip history's file '" + name + "' holds " + std::to_string(length) +
                            " bytes, not the " + std::to_string(entry.size) + " its name gives: it was not loaded.");
        return -1;
    }
    if (length == entry.size)
        return length;
    // What an older save left out as trailing 0xFF bytes, up to the image's size.
    std::fill(buffer.bytes + length, buffer.bytes + entry.size, static_cast<std::uint8_t>(0xFF));
    return FillGrid(buffer, static_cast<std::int32_t>(entry.size));
}

std::string ChipHistory::LocalTimeText(const Entry& entry)
{
    const std::time_t seconds = system_clock::to_time_t(entry.time);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace velmora
