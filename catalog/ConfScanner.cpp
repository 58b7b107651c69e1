#include "catalog/ConfScanner.h"

#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/HexDigits.h"
#include "catalog/ConfLineReader.h"
#include "catalog/ModernConfReader.h"

namespace velmora {

namespace {

// The comment banner before every part; it ends the part above it.
constexpr std::string_view kPartBanner = "#----------------------------";

[[nodiscard]] int MemorySlot(std::string_view name)
{
    for (int i = 0; i < kMemoryCount; ++i) {
        if (kMemoryNames[static_cast<std::size_t>(i)] == name)
            return i;
    }
    return -1;
}

// `word` right after a blank or a tab: one pass for " size" or "\tsize".
[[nodiscard]] bool ContainsAfterBlank(std::string_view line, std::string_view word)
{
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        if (at > 0 && (line[at - 1] == ' ' || line[at - 1] == '\t'))
            return true;
    }
    return false;
}

// `word` right before a blank or a tab: one pass for "read " or "read\t".
[[nodiscard]] bool ContainsBeforeBlank(std::string_view line, std::string_view word)
{
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        const std::size_t next = at + word.size();
        if (next < line.size() && (line[next] == ' ' || line[next] == '\t'))
            return true;
    }
    return false;
}

// The classic scanner: a line-by-line walk driven by a handful of keywords.
// It trusts the old file's layout (id, then desc, then signature, then the
// memory blocks up to the next dash banner) and nothing more.
class ClassicScanner {
public:
    ClassicScanner(ConfLineReader& reader, std::vector<std::string>& items, PartList* parts)
        : reader_(reader), items_(items), parts_(parts)
    {
    }

    void Scan(std::string_view startHeader, std::optional<std::string_view> stopHeader, std::string_view keyword)
    {
        // "programmer" and "part" differ in their second letter.
        const bool programmerForm = keyword.size() > 1 && keyword[1] == 'r';
        bool started = false;
        while (!reader_.AtEnd()) {
            const std::string_view line = reader_.ReadLine();
            if (!started) {
                started = Contains(line, startHeader);
                continue;
            }
            if (stopHeader && Contains(line, *stopHeader))
                break;
            if (StartsWith(line, keyword))
                ReadEntry(programmerForm);
        }
    }

private:
    // The first following line that is not a comment; an empty line counts.
    std::string_view NextNonCommentLine()
    {
        std::string_view line;
        do {
            line = reader_.ReadLine();
        } while (StartsWith(line, "#"));
        return line;
    }

    void ReadEntry(bool programmerForm)
    {
        const std::string id = ExtractConfValue(NextNonCommentLine(), "id");
        const std::string desc = ExtractConfValue(NextNonCommentLine(), "desc");
        if (programmerForm) {
            items_.push_back(id + " (" + desc + ")");
            return;
        }

        std::string_view line;
        do {
            line = reader_.ReadLine();
        } while (!Contains(line, "signature") && !reader_.AtEnd());
        const std::string text = id + " (" + desc + ") " + SignatureText(ExtractConfValue(line, "signature"));

        auto record = std::make_unique<PartMemoryInfo>();
        ReadMemoryBlocks(*record);
        // Record first, then item: the two lists keep the same length and order.
        if (parts_ != nullptr)
            parts_->push_back(std::move(record));
        items_.push_back(text);
    }

    void ReadMemoryBlocks(PartMemoryInfo& record)
    {
        std::string_view line;
        do {
            line = reader_.ReadLine();
            if (!Contains(line, "memory \""))
                continue;
            const std::string name = ExtractConfValue(line, "memory");
            const int slot = MemorySlot(name);
            if (slot < 0)
                continue;
            const bool lockOrFuse = Contains(name, "lock") || Contains(name, "fuse");
            std::uint32_t& word = record[slot];
            do {
                line = reader_.ReadLine();
                if (ContainsAfterBlank(line, "size")) {
                    // The whole word: flags from earlier lines of the block go.
                    word = static_cast<std::uint32_t>(ConfIntegerValue(ExtractConfValue(line, "size")));
                } else if (lockOrFuse) {
                    if (ContainsBeforeBlank(line, "read"))
                        word |= kReadFlag;
                    else if (ContainsBeforeBlank(line, "write"))
                        word |= kWriteFlag;
                }
                // The block ends at " ;" or "\t;".
            } while (!reader_.AtEnd() && !ContainsAfterBlank(line, ";"));
        } while (!reader_.AtEnd() && !Contains(line, kPartBanner));
    }

    ConfLineReader& reader_;
    std::vector<std::string>& items_;
    PartList* parts_;
};

}  // namespace

bool FileIsReadable(const std::string& name)
{
    // Opened without waiting: a plain open of a named pipe blocks until a
    // writer appears, and would hold the start-up for ever. Only a regular
    // file counts: a folder opens but has no lines, a pipe or a device
    // (/dev/zero) gives no catalog.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

std::string ExtractConfValue(std::string_view line, std::string_view keyword)
{
    const std::size_t at = line.find(keyword);
    if (at == std::string_view::npos)
        return {};
    // Character by character: find_first_not_of searches its set once for
    // every character, and this runs on most lines of the file.
    std::string_view rest = line.substr(at + keyword.size());
    std::size_t first = 0;
    while (first < rest.size() && (rest[first] == ' ' || rest[first] == '\t' || rest[first] == '=' || rest[first] == '"'))
        ++first;
    rest = rest.substr(first);
    rest = rest.substr(0, rest.find('#'));
    std::size_t end = rest.size();
    while (end > 0) {
        const char c = rest[end - 1];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ';' && c != '"')
            break;
        --end;
    }
    return std::string(rest.substr(0, end));
}

std::int32_t ConfIntegerValue(std::string_view text)
{
    constexpr std::int32_t kNotANumber = -1;
    std::size_t pos = text.find_first_not_of(' ');
    if (pos == std::string_view::npos)
        return kNotANumber;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-') {
        negative = text[pos] == '-';
        ++pos;
    }
    std::string_view digits = text.substr(pos);
    bool hex = false;
    if (StartsWith(digits, "$") || StartsWith(digits, "x") || StartsWith(digits, "X")) {
        hex = true;
        digits.remove_prefix(1);
    } else if (StartsWith(digits, "0x") || StartsWith(digits, "0X")) {
        hex = true;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return kNotANumber;

    // Hexadecimal reaches the full 32 bits (0xFFFFFFFF is -1); decimal stays
    // within the signed range.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull
                                    : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    const int base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return kNotANumber;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return kNotANumber;
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

std::string SignatureText(std::string signature)
{
    for (int i = 0; i < 2; ++i) {
        const std::size_t at = signature.find(" 0x");
        if (at != std::string::npos)
            signature.erase(at, 3);
    }
    return signature;
}

int LoadCatalogSection(const std::string& fileName, std::string_view startHeader,
                       std::optional<std::string_view> stopHeader, std::vector<std::string>& items,
                       std::string_view keyword, PartList* parts, ConfDetails* details)
{
    items.clear();
    try {
        // Today's avrdude writes its file differently enough that the classic
        // walk would merge its entries; such a file gets its own reader.
        if (DetectConfLayout(fileName) == ConfLayout::Modern) {
            ReadModernSection(fileName, keyword, items, parts, details);
        } else {
            ConfLineReader reader(fileName);
            ClassicScanner(reader, items, parts).Scan(startHeader, stopHeader, keyword);
        }
    } catch (const std::exception&) {
        // A file that cannot be opened or read, a line too long for the
        // buffer, or no memory left for a record.
        return kScanFailed;
    }
    return static_cast<int>(items.size());
}

}  // namespace velmora
