#include "tool/ChipHistory.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/AtomicReplace.h"
#include "buffers/HexGrid.h"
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

}  // namespace

ChipHistory::ChipHistory(Clock& clock, std::string folder) : clock_(clock), folder_(std::move(folder)) {}

std::string ChipHistory::NewPath(const std::string& part, const std::string& memory, bool written, std::int64_t size,
                                 const char* extension)
{
    const std::string stamp = Stamp(clock_.Now());
    sequence_ = stamp == lastStamp_ ? sequence_ + 1 : 0;
    lastStamp_ = stamp;
    const std::string rest = "_" + SafeNamePart(part) + "_" + memory + (written ? "_written_" : "_read_") +
                             std::to_string(size) + extension;
    // Two records in the same millisecond: the later one gets a counter,
    // which sorts after the plain stamp.
    const auto pathFor = [&](int n) {
        return folder_ + "/" + stamp + (n == 0 ? std::string() : "-" + std::to_string(n)) + rest;
    };
    std::string path = pathFor(sequence_);
    while (fs::exists(path) && sequence_ < 999)
        path = pathFor(++sequence_);
    return path;
}

bool ChipHistory::RecordImage(const std::string& part, const std::string& memory, bool written,
                              const std::uint8_t* bytes, std::int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    std::error_code error;
    fs::create_directories(folder_, error);
    const std::string path = NewPath(part, memory, written, length, ".hex");
    SilentStatus status;
    SilentDialogs dialogs;
    SilentEvents events;
    ImageFiles files(status, dialogs, events);
    // The writer only reads the bytes.
    MemoryBuffer image{const_cast<std::uint8_t*>(bytes), length, length, nullptr, 1, 1, false};
    const bool saved = files.SaveImageFile(path, image);
    Prune();
    return saved;
}

bool ChipHistory::RecordBytes(const std::string& part, bool written, const std::string& text, std::int64_t byteCount)
{
    if (text.empty())
        return false;
    std::error_code error;
    fs::create_directories(folder_, error);
    const std::string path = NewPath(part, kFuseMemory, written, byteCount, ".txt");
    // Complete or not at all: the history lists a record only once it is whole.
    const bool saved = ReplaceFileAtomically(path, text);
    Prune();
    return saved;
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
        if (!it->is_regular_file(error))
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

void ChipHistory::Prune() const
{
    const std::vector<Entry> entries = Entries();
    std::error_code error;
    for (std::size_t i = kKept; i < entries.size(); ++i)
        fs::remove(entries[i].path, error);
}

std::int32_t ChipHistory::LoadImage(const Entry& entry, ImageFiles& files, MemoryBuffer& buffer) const
{
    std::int32_t length = files.LoadImageFile(entry.path, buffer);
    if (length <= 0 || buffer.bytes == nullptr || entry.size <= length || entry.size > buffer.capacity)
        return length;
    // What the writer left out was 0xFF, up to the image's size.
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
