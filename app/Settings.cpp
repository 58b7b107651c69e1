#include "app/Settings.h"

// Texts are 8-bit and stored as they are: no UTF-8 conversion.
#define SI_NO_CONVERSION
// Debian's header holds the library's template code behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/AtomicReplace.h"
#include "base/HexDigits.h"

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

// A text with a line break is saved in the library's multi-line form,
//   key=<<<TAG
//   the text, its line breaks as they are
//   TAG
// with a tag that occurs nowhere in the text, so that no line of the text can
// end it early or be read as a key or section of its own. A text that starts
// with "<<<" takes the same form, so that it is never read as the opening of
// one. Every other text is saved on one line, as it always was.
bool NeedsBlock(const std::string& value)
{
    return value.find_first_of("\r\n") != std::string::npos || value.starts_with("<<<");
}

// The library's own multi-line reader finds the closing tag without regard
// to case: the tag occurs in the text in no case, so that the file reads the
// same there.
std::string BlockTag(const std::string& value)
{
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::string tag = "end";
    for (int n = 1; lower.find(tag) != std::string::npos; ++n)
        tag = "end" + std::to_string(n);
    return "END" + tag.substr(3);
}

// The value as the library holds it in memory and saves it. A text cannot
// hold a NUL: the library stores texts up to one.
std::string SavedForm(const std::string& value)
{
    const std::string text = value.substr(0, value.find('\0'));
    if (!NeedsBlock(text))
        return ProtectQuotes(text);
    const std::string tag = BlockTag(text);
    return "<<<" + tag + "\n" + text + "\n" + tag;
}

// The text of a value held in its saved form. A value read from one line
// never holds a line feed, so one that does is a multi-line value.
std::string TextOf(const std::string& saved)
{
    const std::size_t first = saved.find('\n');
    if (first == std::string::npos)
        return UnprotectQuotes(saved);
    const std::size_t last = saved.rfind('\n');
    return saved.substr(first + 1, last - first - 1);
}

bool IsTagCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The tag of a line "key=<<<TAG" the library reads as a key, or empty.
std::string_view OpeningTag(std::string_view line, std::size_t& equals)
{
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == ';' || line[first] == '#' || line[first] == '[')
        return {};
    equals = line.find('=', first);
    if (equals == std::string_view::npos || equals == first)
        return {};
    std::string_view value = line.substr(equals + 1);
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
    value = value.substr(0, value.find_last_not_of(" \t") + 1);
    if (!value.starts_with("<<<") || value.size() == 3)
        return {};
    value.remove_prefix(3);
    return std::all_of(value.begin(), value.end(), IsTagCharacter) ? value : std::string_view{};
}

// The text with every multi-line value taken out: its opening line keeps the
// key and gets the marker and the value's number in place of "<<<TAG", the
// lines up to the closing tag go. The library then reads the rest on its own,
// one line per key, exactly as it reads a file without such values; an
// opening line without its closing tag stays an ordinary one-line value.
struct TakenValues {
    std::string text;
    std::string marker;
    std::vector<std::string> values;
};

TakenValues TakeMultiLineValues(const std::string& text)
{
    TakenValues taken;
    // A marker the text does not hold, so that no value of the file reads as one.
    taken.marker = "\x01<<<";
    while (text.find(taken.marker) != std::string::npos)
        taken.marker += '\x01';
    // The lines, split as the library splits them: a CR alone ends one too.
    // The library passes over a UTF-8 byte order mark at the start.
    struct Line {
        std::size_t start, end, next;
    };
    std::vector<Line> lines;
    const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (std::size_t pos = bom; pos < text.size();) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0);
        lines.push_back({pos, end, next});
        pos = next;
    }
    // Every line that could close a value, by its text: the closing line of
    // an opening is then found at once, however many openings go unclosed.
    std::unordered_map<std::string_view, std::vector<std::size_t>> closings;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line(text.data() + lines[i].start, lines[i].end - lines[i].start);
        line = line.substr(0, line.find_last_not_of(" \t") + 1);
        if (!line.empty() && std::all_of(line.begin(), line.end(), IsTagCharacter))
            closings[line].push_back(i);
    }
    taken.text = text.substr(0, bom);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& opening = lines[i];
        std::size_t equals = 0;
        const std::string_view tag =
            OpeningTag(std::string_view(text.data() + opening.start, opening.end - opening.start), equals);
        const auto candidates = tag.empty() ? closings.end() : closings.find(tag);
        const auto closing = candidates == closings.end()
                                 ? std::vector<std::size_t>::const_iterator{}
                                 : std::upper_bound(candidates->second.begin(), candidates->second.end(), i);
        if (candidates == closings.end() || closing == candidates->second.end()) {
            taken.text.append(text, opening.start, opening.next - opening.start);
            continue;
        }
        // The line break before the closing line is the form's own. Velmora
        // opens with a LF, and then that break is its last byte alone (the
        // LF, or a lone CR): a CR before that LF is the value's last
        // character. A file that opens with CR LF ends with CR LF too.
        const Line& close = lines[*closing];
        const bool crlf = text.compare(opening.end, 2, "\r\n") == 0 && close.start >= opening.next + 2 &&
                          text.compare(close.start - 2, 2, "\r\n") == 0;
        const std::size_t valueEnd = close.start > opening.next ? close.start - (crlf ? 2 : 1) : opening.next;
        taken.values.push_back(text.substr(opening.next, valueEnd - opening.next));
        taken.text.append(text, opening.start, equals + 1);
        taken.text += taken.marker + std::to_string(taken.values.size() - 1);
        taken.text.append(text, close.start + tag.size(), close.next - close.start - tag.size());
        i = *closing;
    }
    return taken;
}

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
    if (in.bad())
        return;
    const TakenValues taken = TakeMultiLineValues(text.substr(0, text.find('\0')));
    if (ini_->file.LoadData(taken.text) < 0)
        return;
    ini_->trailingComment = TrailingComment(taken.text);
    // Every value is kept in its saved form. A value read back from
    // "\"\"x\"\"" is "\"x\"", which the library would save as it is and
    // read as "x" next time: protect such values again, so that a key this
    // program does not write keeps its text too.
    CSimpleIniA::TNamesDepend sections;
    ini_->file.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend keys;
        ini_->file.GetAllKeys(section.pItem, keys);
        for (const auto& key : keys) {
            const std::string value = ini_->file.GetValue(section.pItem, key.pItem, "");
            std::string saved;
            std::size_t index = 0;
            const std::string number = value.starts_with(taken.marker) ? value.substr(taken.marker.size()) : "";
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
            if (!number.empty() && error == std::errc() && end == number.data() + number.size() &&
                index < taken.values.size())
                saved = SavedForm(taken.values[index]);
            else
                saved = SavedForm(value);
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
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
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
    return text == nullptr ? defaultValue : TextOf(text);
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (ini_->file.SetValue(section.c_str(), key.c_str(), SavedForm(value).c_str()) < 0)
        return false;
    // The library's own file saving ignores failed writes and empties the
    // old file before it writes, so a full disk would pass for a saved file
    // and lose every setting: write the text here and check every step.
    std::string text;
    if (ini_->file.Save(text) < 0)
        return false;
    // The library passes over a UTF-8 byte order mark that opens a file. A
    // first key whose name starts with such a mark keeps it behind one more,
    // or the rest of its name would be read as the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.insert(0, "\xEF\xBB\xBF");
    if (!ini_->trailingComment.empty()) {
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += ini_->trailingComment;
    }
    return ReplaceFileAtomically(path_, text);
}

}  // namespace velmora
