// The settings file: any file text, then a few writes of any texts to the
// keys Velmora uses. The input is the file text, then for each write a
// 0x01 byte, a byte that picks the key and the value's text (line breaks
// too). Every write succeeds and reads back as written, the other keys keep
// their values, every line of the file but the written key's own stays byte
// for byte in its place, and the same write once more changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/IniEditor.h"
#include "app/Settings.h"
#include "fuzz/FuzzSupport.h"

namespace {

using Key = std::pair<std::string, std::string>;

// The lines of a text with their line breaks (LF, CR LF, or a CR alone).
std::vector<std::string_view> LinesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0);
        lines.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return lines;
}

std::string_view WithoutBreak(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The key a line names, or nothing: this target's own reading of a line,
// kept apart from the editor's.
std::string_view KeyOf(std::string_view line)
{
    line = Trimmed(WithoutBreak(line));
    if (line.empty() || line.front() == ';' || line.front() == '#' || line.front() == '[')
        return {};
    const std::size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view{} : Trimmed(line.substr(0, equals));
}

// The index of the line that closes the multi-line value opened on line
// `i`, or `i` when its value opens none.
std::size_t BlockEnd(const std::vector<std::string_view>& lines, std::size_t i)
{
    const std::string_view line = Trimmed(WithoutBreak(lines[i]));
    const std::string_view value = Trimmed(line.substr(line.find('=') + 1));
    if (!value.starts_with("<<<") || value.size() == 3)
        return i;
    const std::string_view tag = value.substr(3);
    if (!std::all_of(tag.begin(), tag.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }))
        return i;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
        std::string_view closing = WithoutBreak(lines[j]);
        while (!closing.empty() && (closing.back() == ' ' || closing.back() == '\t'))
            closing.remove_suffix(1);
        if (closing == tag)
            return j;
    }
    return i;
}

// Every section and key named in the text, in this target's own reading.
std::set<Key> KeysOf(std::string_view text)
{
    std::set<Key> keys;
    const std::vector<std::string_view> lines = LinesOf(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    std::string section;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = Trimmed(WithoutBreak(lines[i]));
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            section = std::string(Trimmed(line.substr(1, line.find(']') - 1)));
            continue;
        }
        const std::string_view key = KeyOf(line);
        if (key.empty())
            continue;
        keys.emplace(section, std::string(key));
        i = BlockEnd(lines, i);
    }
    return keys;
}

// The text with every unclosed opening that a write may put in quotes
// ("k=\"<<<TAG\"", which reads as "k=<<<TAG" does) taken out of them.
std::string WithoutQuotedOpenings(std::string_view text)
{
    std::string result;
    for (const std::string_view line : LinesOf(text)) {
        std::string copy(line);
        const std::string_view value = KeyOf(line).empty() ? std::string_view{}
                                                            : Trimmed(WithoutBreak(line.substr(line.find('=') + 1)));
        if (value.size() > 5 && value.starts_with("\"<<<") && value.ends_with('"') &&
            std::all_of(value.begin() + 4, value.end() - 1, [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            })) {
            const std::size_t open = copy.find('"', copy.find('='));
            copy.erase(open + value.size() - 1, 1);
            copy.erase(open, 1);
        }
        result += copy;
    }
    return result;
}

// The whole lines of `text` that hold the bytes from `from` to `to`.
std::vector<std::string_view> LinesAround(std::string_view text, std::size_t from, std::size_t to)
{
    if (from >= to)
        return {};
    const std::size_t start = text.find_last_of("\r\n", from == 0 ? std::string_view::npos : from - 1);
    std::size_t begin = start == std::string_view::npos ? 0 : start + 1;
    // A CR LF is one line break: a start between its two bytes is the line's.
    if (begin > 0 && begin < text.size() && text[begin - 1] == '\r' && text[begin] == '\n')
        ++begin;
    return LinesOf(text.substr(begin, to - begin));
}

bool NamesKey(std::string_view line, const Key& key) { return velmora::SameIniName(KeyOf(line), key.second); }

bool IsHeaderOf(std::string_view line, const Key& key)
{
    line = Trimmed(WithoutBreak(line));
    return line.starts_with('[') && line.find(']') != std::string_view::npos &&
           velmora::SameIniName(Trimmed(line.substr(1, line.find(']') - 1)), key.first);
}

// A write changes one stretch of the text: what it replaced begins on a line
// of the key (its value, in place), and what it wrote begins with a line of
// the key or the header of its section (a key or a section added), perhaps
// after the line break a last line without one gets. Empty when that holds.
std::string ChangeOutsideTheKey(const std::string& before, const std::string& after, const Key& key)
{
    // The byte order mark stays where it is, before the first line.
    auto body = [](const std::string& text) {
        return std::string_view(text).substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    };
    if (before.starts_with("\xEF\xBB\xBF") && !after.starts_with("\xEF\xBB\xBF"))
        return "lost the byte order mark";
    const std::string old = WithoutQuotedOpenings(body(before));
    const std::string now = WithoutQuotedOpenings(body(after));
    std::size_t prefix = 0;
    while (prefix < old.size() && prefix < now.size() && old[prefix] == now[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < old.size() - prefix && suffix < now.size() - prefix &&
           old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const std::vector<std::string_view> removed = LinesAround(old, prefix, old.size() - suffix);
    std::vector<std::string_view> added = LinesAround(now, prefix, now.size() - suffix);
    if (!removed.empty() && !NamesKey(removed.front(), key))
        return "replaced a line that is not the key's: " + std::string(removed.front());
    if (prefix == old.size() && !old.empty() && old.back() != '\n' && old.back() != '\r' && !added.empty() &&
        WithoutBreak(added.front()) == WithoutBreak(LinesOf(old).back()))
        added.erase(added.begin());
    if (!added.empty() && !NamesKey(added.front(), key) && !IsHeaderOf(added.front(), key))
        return "wrote a line that is not the key's: " + std::string(added.front());
    return {};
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

    std::map<Key, std::string> before;
    {
        const SettingsFile settings(path);
        for (const Key& key : KeysOf(original))
            before[key] = settings.ReadString(key.first, key.second, "\x01missing");
    }

    static const Key kTargets[] = {
        {"Common", "FormHeight"},         {"Common", "FormVertPosition"},    {"Settings", "programmer"},
        {"Settings", "programmername"},   {"Settings", "port"},              {"Settings", "portname"},
        {"Settings", "part"},             {"Settings", "partname"},          {"Settings", "AdditionalParameters"},
        {"DataBuffer", "FlashFileName"},  {"DataBuffer", "EepromFileName"},
    };
    std::map<Key, std::string> written;
    for (std::size_t i = 1; i < parts.size() && i <= 4; ++i) {
        const std::string& part = parts[i];
        const std::size_t pick = part.empty() ? 0 : static_cast<unsigned char>(part[0]) % std::size(kTargets);
        const Key& key = kTargets[pick];
        std::string value = part.empty() ? std::string() : part.substr(1);
        // A file name chosen in the file dialog may hold line breaks; a text
        // never holds a NUL.
        std::erase(value, '\0');
        const std::string old = fuzz::ReadWorkFile(path);
        for (int round = 0; round < 2; ++round) {
            SettingsFile settings(path);
            VELMORA_FUZZ_CHECK(settings.WriteString(key.first, key.second, value), key.second);
            VELMORA_FUZZ_CHECK(settings.ReadString(key.first, key.second, "\x01missing") == value, key.second);
        }
        const std::string now = fuzz::ReadWorkFile(path);
        const std::string outside = ChangeOutsideTheKey(old, now, key);
        VELMORA_FUZZ_CHECK(outside.empty(), "a write of " + key.second + " " + outside + "\n" + old + "\n---\n" + now);
        SettingsFile settings(path);
        VELMORA_FUZZ_CHECK(settings.WriteString(key.first, key.second, value), "again");
        VELMORA_FUZZ_CHECK(fuzz::ReadWorkFile(path) == now, "the same write changed the file again:\n" + now);
        written[key] = value;
    }

    const SettingsFile after(path);
    for (const auto& [key, value] : written)
        VELMORA_FUZZ_CHECK(after.ReadString(key.first, key.second, "\x01missing") == value,
                           key.first + "/" + key.second + " wrote '" + value + "' read '" +
                               after.ReadString(key.first, key.second, "\x01missing") + "'");
    for (const auto& entry : before) {
        const Key& key = entry.first;
        const bool rewritten = std::any_of(written.begin(), written.end(), [&key](const auto& write) {
            return SameIniName(write.first.first, key.first) && SameIniName(write.first.second, key.second);
        });
        if (!rewritten)
            VELMORA_FUZZ_CHECK(after.ReadString(key.first, key.second, "\x01missing") == entry.second,
                               key.first + "/" + key.second + " was '" + entry.second + "'");
    }
    return 0;
}
