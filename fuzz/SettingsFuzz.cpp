// The settings file: any file text, then a few writes of any texts to the
// keys Velmora uses. The input is the file text, then for each write a
// 0x01 byte, a byte that picks the key and the value's text (line breaks
// too). Every write succeeds, reads back as written, and leaves the other
// keys with their values and the comment lines in the file.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Settings.h"
#include "fuzz/FuzzSupport.h"

namespace {

using Key = std::pair<std::string, std::string>;

// Every section and key of the text, as the settings' own reader sees it.
std::set<Key> KeysOf(const std::string& text)
{
    CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
    ini.SetQuotes(true);
    ini.SetSpaces(false);
    std::set<Key> keys;
    if (ini.LoadData(text) < 0)
        return keys;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section.pItem, names);
        for (const auto& name : names) {
            // After a "[" line without its "]" the library takes the lines
            // up to the next "]" as the section's name; such a name cannot
            // be written back as one line, and its keys are not compared.
            const std::string sectionName = section.pItem;
            const std::string keyName = name.pItem;
            if (sectionName.find_first_of("\r\n") == std::string::npos &&
                keyName.find_first_of("\r\n") == std::string::npos)
                keys.emplace(sectionName, keyName);
        }
    }
    return keys;
}

// The comment lines of the text, without the blanks around them. Like the
// library, a CR alone ends a line too.
std::vector<std::string> CommentsOf(const std::string& text)
{
    std::vector<std::string> comments;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || (line[first] != ';' && line[first] != '#'))
            continue;
        const std::size_t last = line.find_last_not_of(" \t\r");
        comments.push_back(line.substr(first, last - first + 1));
    }
    return comments;
}

std::string WithoutBlankLines(const std::string& text)
{
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            result += line + '\n';
        pos = end + 1;
    }
    return result;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// True when a section or a key of a section comes twice (names compare
// without case, as the library compares them), or when a line is neither
// blank, comment, section nor key. The library merges repeated names and
// drops unreadable lines, and with them a comment before them may go.
bool HasRepeatedNamesOrUnreadableLines(const std::string& text)
{
    // Keys before the first section are in the unnamed one, which "[]" opens again.
    std::set<std::string> sections{""};
    std::set<std::pair<std::string, std::string>> keys;
    std::string section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';' || line[first] == '#')
            continue;
        if (line[first] == '[') {
            const std::size_t close = line.find(']', first);
            if (close == std::string::npos)
                return true;  // an unclosed name: anything may follow
            std::string name = line.substr(first + 1, close - first - 1);
            name.erase(0, std::min(name.size(), name.find_first_not_of(" \t")));
            name.erase(name.find_last_not_of(" \t") + 1);
            section = Lower(name);
            if (!sections.insert(section).second)
                return true;
            continue;
        }
        const std::size_t equals = line.find('=', first);
        if (equals == std::string::npos || equals == first)
            return true;
        std::string key = line.substr(first, equals - first);
        key.erase(key.find_last_not_of(" \t") + 1);
        if (!keys.emplace(section, Lower(key)).second)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;  // the file text, then one per write
    for (std::size_t pos = 0;;) {
        const std::size_t next = input.find('\x01', pos);
        parts.push_back(input.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    const std::string original = parts.front();
    if (parts.size() == 1)
        parts.push_back({});  // at least one write
    const std::string path = fuzz::WriteWorkFile("velmora.ini", original.data(), original.size());
    const std::set<Key> keys = KeysOf(original);

    std::map<Key, std::string> before;
    {
        const SettingsFile settings(path);
        for (const Key& key : keys)
            before[key] = settings.ReadString(key.first, key.second, "\x01missing");
    }

    static const Key kTargets[] = {
        {"Common", "FormHeight"},         {"Common", "FormVertPosition"},    {"Settings", "programmer"},
        {"Settings", "programmername"},   {"Settings", "port"},              {"Settings", "portname"},
        {"Settings", "part"},             {"Settings", "partname"},          {"Settings", "AdditionalParameters"},
        {"DataBuffer", "FlashFileName"},  {"DataBuffer", "EepromFileName"},
    };
    std::map<Key, std::string> written;
    Key lastKey;
    for (std::size_t i = 1; i < parts.size() && i <= 4; ++i) {
        const std::string& part = parts[i];
        const std::size_t pick = part.empty() ? 0 : static_cast<unsigned char>(part[0]) % std::size(kTargets);
        const Key& key = kTargets[pick];
        std::string value = part.empty() ? std::string() : part.substr(1);
        // A file name chosen in the file dialog may hold line breaks; a text
        // never holds a NUL.
        std::erase(value, '\0');
        SettingsFile settings(path);
        VELMORA_FUZZ_CHECK(settings.WriteString(key.first, key.second, value), key.second);
        written[key] = value;
        lastKey = key;
    }

    const SettingsFile after(path);
    for (const auto& [key, value] : written)
        VELMORA_FUZZ_CHECK(after.ReadString(key.first, key.second, "\x01missing") == value,
                           key.first + "/" + key.second + " wrote '" + value + "' read '" +
                               after.ReadString(key.first, key.second, "\x01missing") + "'");
    // Names compare without case: "[common]" is the section Common.
    std::set<Key> writtenNames;
    for (const auto& entry : written)
        writtenNames.emplace(Lower(entry.first.first), Lower(entry.first.second));
    for (const auto& [key, value] : before) {
        if (writtenNames.count({Lower(key.first), Lower(key.second)}) == 0)
            VELMORA_FUZZ_CHECK(after.ReadString(key.first, key.second, "\x01missing") == value,
                               key.first + "/" + key.second + " was '" + value + "'");
    }

    // What follows holds for a file the library reads whole (up to a NUL
    // byte, if any: what follows one was never part of the settings).
    const std::string text = fuzz::ReadWorkFile(path);
    // The library passes over a UTF-8 byte order mark at the start.
    std::string readable = original.substr(0, original.find('\0'));
    if (readable.starts_with("\xEF\xBB\xBF"))
        readable.erase(0, 3);
    if (HasRepeatedNamesOrUnreadableLines(readable))
        return 0;
    {
        // The same write once more adds nothing but perhaps blank lines (a
        // comment that now opens the file becomes the file's own, with a
        // blank line after it), and from then on changes nothing.
        std::string previous = text;
        for (int round = 0; round < 2; ++round) {
            SettingsFile settings(path);
            VELMORA_FUZZ_CHECK(settings.WriteString(lastKey.first, lastKey.second, written[lastKey]), "again");
            const std::string now = fuzz::ReadWorkFile(path);
            VELMORA_FUZZ_CHECK(round == 0 ? WithoutBlankLines(now) == WithoutBlankLines(previous) : now == previous,
                               "a repeated write changed the file:\n" + previous + "\n---\n" + now);
            previous = now;
        }
    }
    for (const std::string& comment : CommentsOf(original.substr(0, original.find('\0'))))
        VELMORA_FUZZ_CHECK(text.find(comment) != std::string::npos, "lost comment '" + comment + "'");
    return 0;
}
