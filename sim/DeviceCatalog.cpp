#include "sim/DeviceCatalog.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "base/HexDigits.h"
#include "catalog/ConfScanner.h"
#include "catalog/PartDetails.h"

namespace velmora::sim {

namespace {

bool SameIdNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool LessNoCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Splits "id (desc)..." into the id and the text after " (".
std::string_view IdAndRest(std::string_view item, std::string& id)
{
    const std::size_t blank = item.find(' ');
    id = std::string(item.substr(0, blank));
    if (blank == std::string_view::npos)
        return {};
    std::string_view rest = item.substr(blank + 1);
    if (!rest.empty() && rest.front() == '(')
        rest.remove_prefix(1);
    return rest;
}

// "  %-*s = %s\n" without a fixed buffer: catalog texts can be long.
std::string ListLine(std::size_t width, const std::string& id, const std::string& desc)
{
    std::string line = "  " + id;
    if (id.size() < width)
        line.append(width - id.size(), ' ');
    return line + " = " + desc + "\n";
}

// Programmers and parts are found the same way: the first entry of that id.
template <class Entry>
const Entry* FindById(const std::vector<Entry>& entries, std::string_view id)
{
    for (const Entry& entry : entries)
        if (SameIdNoCase(entry.id, id))
            return &entry;
    return nullptr;
}

// One list line per entry, sorted by `key` without regard to case; the
// stable sort keeps the catalog's order among equal keys.
template <class Entry>
std::string SortedListText(const std::vector<Entry>& entries, std::string Entry::*key, std::size_t width)
{
    std::vector<const Entry*> sorted;
    for (const Entry& entry : entries)
        sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [key](const Entry* a, const Entry* b) { return LessNoCase(a->*key, b->*key); });
    std::string text;
    for (const Entry* entry : sorted)
        text += ListLine(width, entry->id, entry->desc);
    return text;
}

}  // namespace

std::optional<Signature> ParseSignatureText(std::string_view text)
{
    if (text.size() != 8 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    Signature signature{};
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigitValue(text[2 + 2 * i]);
        const int low = HexDigitValue(text[3 + 2 * i]);
        if (high < 0 || low < 0)
            return std::nullopt;
        signature[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return signature;
}

ProgrammerEntry ParseProgrammerItem(std::string_view item)
{
    ProgrammerEntry entry;
    std::string_view rest = IdAndRest(item, entry.id);
    if (!rest.empty() && rest.back() == ')')
        rest.remove_suffix(1);
    entry.desc = std::string(rest);
    return entry;
}

PartEntry ParsePartItem(std::string_view item, const PartMemoryInfo& memories)
{
    PartEntry entry;
    entry.memories = memories;
    std::string_view rest = IdAndRest(item, entry.id);
    // The signature follows the last ") "; a description may hold brackets.
    const std::size_t close = rest.rfind(") ");
    if (close == std::string_view::npos) {
        entry.desc = std::string(rest);
        return entry;
    }
    entry.desc = std::string(rest.substr(0, close));
    entry.signature = ParseSignatureText(rest.substr(close + 2));
    return entry;
}

namespace {

// What a file in today's layout adds to a part: its interfaces and numbered fuses.
void AddDetails(const ConfDetails& details, PartEntry& part)
{
    const PartDetails* own = details.FindPart(part.id);
    if (own == nullptr)
        return;
    part.updiOrTpi = own->UpdiOrTpi();
    for (const ConfMemory& memory : own->fuses) {
        // lfuse, hfuse, efuse and fuse have their places in the record.
        const int number = FuseNumber(memory.name);
        if (number < 0 || memory.name.size() != 5)
            continue;
        part.fuses.push_back({memory.name, memory.aliases, number, memory.size});
    }
}

}  // namespace

bool LoadDeviceCatalog(const std::string& fileName, DeviceCatalog& catalog)
{
    if (!FileIsReadable(fileName))
        return false;
    std::vector<std::string> items;
    ConfDetails details;
    if (LoadCatalogSection(fileName, kProgrammerHeader, std::string_view(kPartHeader), items,
                           "programmer", nullptr, &details) < 0)
        return false;
    for (const std::string& item : items) {
        ProgrammerEntry entry = ParseProgrammerItem(item);
        // A file in today's layout gives the programmer's type; a classic one
        // has no dryrun to give but by its id.
        const ProgrammerDetails* own = details.FindProgrammer(entry.id);
        if (own != nullptr)
            entry.type = own->type;
        entry.dryrun = own != nullptr ? own->type == "dryrun" : entry.id == "dryrun";
        catalog.programmers.push_back(std::move(entry));
    }

    PartList records;
    if (LoadCatalogSection(fileName, kPartHeader, std::nullopt, items, "part", &records, &details) < 0)
        return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PartMemoryInfo memories = i < records.size() && records[i] ? *records[i]
                                                                         : PartMemoryInfo{};
        catalog.parts.push_back(ParsePartItem(items[i], memories));
        AddDetails(details, catalog.parts.back());
    }
    return true;
}

const ProgrammerEntry* FindProgrammer(const DeviceCatalog& catalog, std::string_view id)
{
    return FindById(catalog.programmers, id);
}

const PartEntry* FindPart(const DeviceCatalog& catalog, std::string_view id)
{
    return FindById(catalog.parts, id);
}

std::string ProgrammerListText(const DeviceCatalog& catalog)
{
    return SortedListText(catalog.programmers, &ProgrammerEntry::id, 16);
}

std::string PartListText(const DeviceCatalog& catalog)
{
    return SortedListText(catalog.parts, &PartEntry::desc, 8);
}

}  // namespace velmora::sim
