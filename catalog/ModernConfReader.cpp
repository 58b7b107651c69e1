#include "catalog/ModernConfReader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "catalog/ConfLineReader.h"
#include "catalog/ConfScanner.h"
#include "catalog/ProgModes.h"

namespace velmora {

namespace {

// One memory block as far as Velmora cares: its size and whether it can be
// read or written. Kept per field, because a child entry's block changes only
// the fields it names.
struct MemoryBlock {
    std::string name;
    std::optional<std::uint32_t> size;
    bool readable = false;
    bool writable = false;
    std::string alias;  // another memory of the part this one stands for
    std::optional<std::uint32_t> initval;
    std::optional<std::uint32_t> bitmask;
};

struct Entry {
    std::string id;
    std::vector<std::string> ids;  // all of them, for the details
    std::string desc;
    std::string signature;
    std::string progModes;  // the value as written; empty when no line gave one
    std::string familyId;
    std::string type;
    std::uint32_t bootSections = 0;
    std::uint32_t bootSectionSize = 0;
    std::vector<MemoryBlock> memories;
};

// The scans below run over every line of a file of 16,000 lines, so they
// look at the characters themselves rather than through find_first_of,
// which searches its set once for each character.
[[nodiscard]] std::string_view TrimLeft(std::string_view line)
{
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
        ++first;
    return line.substr(first);
}

// Blank lines, CR-only lines and comments carry nothing.
[[nodiscard]] bool IsEmptyOrComment(std::string_view trimmed)
{
    return trimmed.empty() || trimmed == "\r" || trimmed.front() == '#';
}

// The first word of an indented line: "size" in "    size = 1;".
[[nodiscard]] std::string_view FirstWord(std::string_view trimmed)
{
    std::size_t end = 0;
    while (end < trimmed.size()) {
        const char c = trimmed[end];
        if (c == ' ' || c == '\t' || c == '=' || c == ';' || c == '"' || c == '\r')
            break;
        ++end;
    }
    return trimmed.substr(0, end);
}

// An entry begins with its keyword as a whole word at the start of a line.
[[nodiscard]] bool IsEntryLine(std::string_view line, std::string_view keyword)
{
    if (!StartsWith(line, keyword))
        return false;
    if (line.size() == keyword.size())
        return true;
    const char next = line[keyword.size()];
    return next == ' ' || next == '\t' || next == '\r';
}

// The text between the first pair of double quotes after `from`.
[[nodiscard]] std::string QuotedAfter(std::string_view line, std::size_t from)
{
    const std::size_t open = line.find('"', from);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(line.substr(open + 1, close - open - 1));
}

// For an Entry or a const Entry alike.
template <typename EntryType>
[[nodiscard]] auto* FindMemory(EntryType& entry, std::string_view name)
{
    auto it = std::find_if(entry.memories.begin(), entry.memories.end(),
                           [&](const MemoryBlock& block) { return block.name == name; });
    return it == entry.memories.end() ? nullptr : &*it;
}

// Ten words from the memory blocks, bit for bit as the classic scanner makes
// them from a block that lists its size before its read and write lines.
[[nodiscard]] PartMemoryInfo MemoryInfoOf(const Entry& entry)
{
    PartMemoryInfo info;
    for (int slot = 0; slot < kMemoryCount; ++slot) {
        const MemoryBlock* block = FindMemory(entry, kMemoryNames[static_cast<std::size_t>(slot)]);
        if (block == nullptr)
            continue;
        // An alias block has no size of its own; the memory it names does.
        const MemoryBlock* sized = block;
        if (!block->size && !block->alias.empty()) {
            if (const MemoryBlock* target = FindMemory(entry, block->alias))
                sized = target;
        }
        std::uint32_t word = sized->size.value_or(0);
        if (slot >= kLock) {
            if (sized->readable)
                word |= kReadFlag;
            if (sized->writable)
                word |= kWriteFlag;
        }
        info[slot] = word;
    }
    return info;
}

// `id = "avrftdi", "2232h";` gives both ids, in order.
[[nodiscard]] std::vector<std::string> QuotedValues(std::string_view line)
{
    std::vector<std::string> values;
    const std::size_t comment = line.find('#');
    std::size_t from = line.find('=');
    while (from != std::string_view::npos) {
        const std::size_t open = line.find('"', from);
        if (open == std::string_view::npos || open > comment)
            break;
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos)
            break;
        values.emplace_back(line.substr(open + 1, close - open - 1));
        from = close + 1;
    }
    return values;
}

[[nodiscard]] std::optional<std::uint32_t> NumberValue(std::string_view line, std::string_view keyword)
{
    const std::string text = ExtractConfValue(line, keyword);
    if (text.empty())
        return std::nullopt;
    // A full 32-bit key (0xa33a3aa3) reads as a negative int32; the bits are what count.
    const std::int32_t value = ConfIntegerValue(text);
    if (value == -1 && text != "-1" && text != "0xffffffff" && text != "0xFFFFFFFF")
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// A count or size line; 0 for a value that is no number or is negative.
[[nodiscard]] std::uint32_t CountValue(std::string_view line, std::string_view keyword)
{
    const std::int32_t value = ConfIntegerValue(ExtractConfValue(line, keyword));
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

// The fuse and lock memories of an entry, each with the names of the alias
// blocks that stand for it.
[[nodiscard]] ConfMemory ConfMemoryOf(const MemoryBlock& block, const Entry& entry)
{
    ConfMemory memory;
    memory.name = block.name;
    memory.size = block.size.value_or(0);
    memory.readOpcode = block.readable;
    memory.writeOpcode = block.writable;
    memory.initval = block.initval;
    memory.bitmask = block.bitmask;
    for (const MemoryBlock& other : entry.memories) {
        if (other.alias == block.name && other.name != block.name)
            memory.aliases.push_back(other.name);
    }
    return memory;
}

[[nodiscard]] PartDetails PartDetailsOf(const Entry& entry)
{
    PartDetails details;
    details.ids = entry.ids;
    details.desc = entry.desc;
    details.familyId = entry.familyId;
    // "AVR    " in Debian's file: the padding is no part of the name.
    while (!details.familyId.empty() && details.familyId.back() == ' ')
        details.familyId.pop_back();
    if (!entry.progModes.empty())
        details.progModes = ParseProgModes(entry.progModes);
    for (const MemoryBlock& block : entry.memories) {
        // An alias block is a second name of a memory, listed with it.
        if (!block.alias.empty())
            continue;
        if (FuseNumber(block.name) >= 0)
            details.fuses.push_back(ConfMemoryOf(block, entry));
        else if (IsLockMemoryName(block.name))
            details.locks.push_back(ConfMemoryOf(block, entry));
    }
    std::stable_sort(details.fuses.begin(), details.fuses.end(), [](const ConfMemory& a, const ConfMemory& b) {
        return FuseNumber(a.name) < FuseNumber(b.name);
    });
    if (const MemoryBlock* flash = FindMemory(entry, "flash"))
        details.flashSize = flash->size.value_or(0);
    details.bootSections = entry.bootSections;
    details.bootSectionSize = entry.bootSectionSize;
    return details;
}

class ModernReader {
public:
    ModernReader(ConfLineReader& reader, std::string_view keyword) : reader_(reader), keyword_(keyword) {}

    template <typename OnEntry>
    void ReadAll(OnEntry onEntry)
    {
        while (pending_ || !reader_.AtEnd()) {
            const std::string_view line = TakeLine();
            if (IsEntryLine(line, keyword_))
                onEntry(ReadEntry(line));
        }
    }

private:
    // A line, valid until the next call: from the reader's buffer, or the
    // copy of a line put back when an entry turned out to have ended
    // without its ";".
    std::string_view TakeLine()
    {
        if (pending_) {
            held_ = std::move(*pending_);
            pending_.reset();
            return held_;
        }
        return reader_.ReadLine();
    }

    [[nodiscard]] bool AtEnd() { return !pending_ && reader_.AtEnd(); }

    // A line at the start of a new entry of either kind ends a damaged entry
    // that lacks its closing ";".
    [[nodiscard]] bool StartsAnotherEntry(std::string_view line) const
    {
        return IsEntryLine(line, "part") || IsEntryLine(line, "programmer");
    }

    // The entry as kept among the parents; valid while the reader lives.
    const Entry& ReadEntry(std::string_view keywordLine)
    {
        Entry entry;
        if (Contains(keywordLine, "parent")) {
            const std::string parent = QuotedAfter(keywordLine, keywordLine.find("parent"));
            auto it = known_.find(parent);
            if (it != known_.end())
                entry = it->second;
        }
        entry.id.clear();
        entry.ids.clear();

        while (!AtEnd()) {
            const std::string_view line = TakeLine();
            if (StartsWith(line, ";"))
                break;
            if (StartsAnotherEntry(line)) {
                pending_ = std::string(line);
                break;
            }
            const std::string_view trimmed = TrimLeft(line);
            if (IsEmptyOrComment(trimmed))
                continue;
            const std::string_view word = FirstWord(trimmed);
            if (word == "id") {
                // Only the first of several ids ("a", "b") is needed to name the entry.
                std::string id = ExtractConfValue(trimmed, "id");
                entry.id = id.substr(0, id.find('"'));
                entry.ids = QuotedValues(trimmed);
                if (entry.ids.empty())
                    entry.ids.push_back(entry.id);
            } else if (word == "prog_modes") {
                entry.progModes = ExtractConfValue(trimmed, "prog_modes");
            } else if (word == "family_id") {
                entry.familyId = ExtractConfValue(trimmed, "family_id");
            } else if (word == "type") {
                entry.type = ExtractConfValue(trimmed, "type");
            } else if (word == "desc") {
                entry.desc = ExtractConfValue(trimmed, "desc");
            } else if (word == "signature") {
                entry.signature = ExtractConfValue(trimmed, "signature");
            } else if (word == "n_boot_sections") {
                entry.bootSections = CountValue(trimmed, "n_boot_sections");
            } else if (word == "boot_section_size") {
                entry.bootSectionSize = CountValue(trimmed, "boot_section_size");
            } else if (word == "memory") {
                if (!ReadMemory(entry, trimmed))
                    break;  // the block ran into the entry's end
            }
        }
        Entry& kept = known_[entry.id];
        kept = std::move(entry);
        return kept;
    }

    // One "memory" statement: a block up to its ";", or `= NULL;`, which
    // removes an inherited memory. False when the entry ended inside it. A
    // statement without a quoted name is no memory Velmora knows: its block
    // is passed over, as the classic scanner passes over what it does not
    // know, and the entry goes on after it.
    bool ReadMemory(Entry& entry, std::string_view opening)
    {
        const std::size_t nameStart = opening.find('"');
        const std::size_t nameEnd =
            nameStart == std::string_view::npos ? std::string_view::npos : opening.find('"', nameStart + 1);
        if (nameEnd == std::string_view::npos) {
            // `memory flash = NULL;` and the like end on their own line.
            if (Contains(opening.substr(0, opening.find('#')), ";"))
                return true;
            return SkipBlock();
        }
        const std::string name(opening.substr(nameStart + 1, nameEnd - nameStart - 1));
        const std::string_view rest = opening.substr(nameEnd + 1);
        if (Contains(rest.substr(0, rest.find('#')), "NULL")) {
            std::erase_if(entry.memories, [&](const MemoryBlock& block) { return block.name == name; });
            return true;
        }

        MemoryBlock* block = FindMemory(entry, name);
        if (block == nullptr) {
            entry.memories.push_back(MemoryBlock{name, std::nullopt, false, false, {}, std::nullopt, std::nullopt});
            block = &entry.memories.back();
        }
        return WalkBlock([block](std::string_view line) {
            const std::string_view word = FirstWord(line);
            if (word == "size")
                block->size = static_cast<std::uint32_t>(ConfIntegerValue(ExtractConfValue(line, "size")));
            else if (word == "read")
                block->readable = true;
            else if (word == "write")
                block->writable = true;
            else if (word == "alias")
                block->alias = QuotedAfter(line, 0);
            else if (word == "initval")
                block->initval = NumberValue(line, "initval");
            else if (word == "bitmask")
                block->bitmask = NumberValue(line, "bitmask");
        });
    }

    // The lines of a block up to its ";", read and dropped; false when the
    // entry ended inside it.
    bool SkipBlock()
    {
        return WalkBlock([](std::string_view) {});
    }

    // Hands each line of a block, without its indentation, to `take`, up to
    // the block's closing ";" (true). False when the entry ended inside the
    // block: a ";" at the start of a line closes the entry, and the line
    // that starts another entry is kept for the next read.
    template <typename Take>
    bool WalkBlock(Take take)
    {
        while (!AtEnd()) {
            const std::string_view line = TakeLine();
            if (StartsWith(line, ";"))
                return false;
            if (StartsAnotherEntry(line)) {
                pending_ = std::string(line);
                return false;
            }
            const std::string_view trimmed = TrimLeft(line);
            if (IsEmptyOrComment(trimmed))
                continue;
            if (trimmed.front() == ';')
                return true;
            take(trimmed);
        }
        return false;
    }

    ConfLineReader& reader_;
    std::string_view keyword_;
    std::optional<std::string> pending_;
    std::string held_;
    // Every entry read so far, templates included, by id: the parents.
    std::unordered_map<std::string, Entry> known_;
};

}  // namespace

ConfLayout DetectConfLayout(const std::string& fileName)
{
    try {
        ConfLineReader reader(fileName);
        bool inPart = false;
        while (!reader.AtEnd()) {
            const std::string_view line = reader.ReadLine();
            if (!inPart) {
                inPart = IsEntryLine(line, "part");
                continue;
            }
            const std::string_view trimmed = TrimLeft(line);
            if (IsEmptyOrComment(trimmed))
                continue;
            return StartsWith(trimmed, "desc") ? ConfLayout::Modern : ConfLayout::Classic;
        }
    } catch (const CatalogReadFailure&) {
        // Left to the classic scan, which reports a failure where it meets one.
    }
    return ConfLayout::Classic;
}

void ReadModernSection(const std::string& fileName, std::string_view keyword, std::vector<std::string>& items,
                       PartList* parts, ConfDetails* details)
{
    // As in the classic scan: "programmer" and "part" differ in their second letter.
    const bool partForm = !(keyword.size() > 1 && keyword[1] == 'r');
    ConfLineReader reader(fileName);
    ModernReader(reader, keyword).ReadAll([&](const Entry& entry) {
        if (StartsWith(entry.id, "."))
            return;
        if (!partForm) {
            if (details != nullptr)
                details->programmers.push_back(
                    ProgrammerDetails{entry.ids, entry.desc, entry.type,
                                      entry.progModes.empty() ? std::nullopt : ParseProgModes(entry.progModes)});
            items.push_back(entry.id + " (" + entry.desc + ")");
            return;
        }
        if (details != nullptr)
            details->parts.push_back(PartDetailsOf(entry));
        if (parts != nullptr)
            parts->push_back(std::make_unique<PartMemoryInfo>(MemoryInfoOf(entry)));
        items.push_back(entry.id + " (" + entry.desc + ") " + SignatureText(entry.signature));
    });
}

}  // namespace velmora
