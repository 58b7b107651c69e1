#include "app/IniEditor.h"

#include <algorithm>
#include <unordered_map>

namespace velmora {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlockOpening = "<<<";
constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return TrimEnd(text);
}

bool IsTagCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsTag(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTagCharacter); }

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return Lower(a) == Lower(b); }) != text.end();
}

// A value that only the multi-line form keeps: one with a line break, and
// one that would read as the opening of that form.
bool NeedsBlock(std::string_view value)
{
    return value.find_first_of("\r\n") != npos || value.starts_with(kBlockOpening);
}

// Blanks at its ends would be taken off, and one pair of quotes around it.
bool NeedsQuotes(std::string_view value)
{
    if (value.empty())
        return false;
    return IsBlank(value.front()) || IsBlank(value.back()) ||
           (value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

}  // namespace

bool SameIniName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

IniEditor::IniEditor(std::string text) : text_(std::move(text)) { Parse(); }

void IniEditor::Parse()
{
    lines_.clear();
    entries_.clear();
    sections_.clear();
    bodyStart_ = text_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    for (std::size_t pos = bodyStart_; pos < text_.size();) {
        const std::size_t end = std::min(text_.find_first_of("\r\n", pos), text_.size());
        const std::size_t next = end + (text_.compare(end, 2, "\r\n") == 0 ? 2 : end < text_.size() ? 1 : 0);
        lines_.push_back({pos, end, next});
        pos = next;
    }
    auto textOf = [this](const Line& line) { return std::string_view(text_).substr(line.start, line.end - line.start); };

    // The lines that could close a multi-line value, by their text: the
    // closing line of an opening is then found at once, however many
    // openings in the file go unclosed.
    std::unordered_map<std::string_view, std::vector<std::size_t>> closings;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line = TrimEnd(textOf(lines_[i]));
        if (IsTag(line))
            closings[line].push_back(i);
    }

    sections_.push_back({std::string(), npos, npos});
    std::size_t current = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line = textOf(lines_[i]);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == npos || line[first] == ';' || line[first] == '#')
            continue;
        if (line[first] == '[') {
            const std::size_t close = line.find(']', first);
            if (close == npos)
                continue;  // read as nothing
            sections_.push_back({std::string(Trim(line.substr(first + 1, close - first - 1))), i, i});
            current = sections_.size() - 1;
            continue;
        }
        const std::size_t equals = line.find('=', first);
        if (equals == npos || equals == first)
            continue;  // neither a key nor anything else

        Entry entry{};
        entry.section = current;
        entry.key = std::string(TrimEnd(line.substr(first, equals - first)));
        entry.firstLine = entry.lastLine = i;
        std::size_t valueStart = equals + 1;
        while (valueStart < line.size() && IsBlank(line[valueStart]))
            ++valueStart;
        const std::string_view written = TrimEnd(line.substr(valueStart));
        entry.valueStart = lines_[i].start + valueStart;
        entry.valueEnd = entry.valueStart + written.size();

        const std::string_view tag = written.starts_with(kBlockOpening) ? written.substr(kBlockOpening.size()) : "";
        const auto candidates = IsTag(tag) ? closings.find(tag) : closings.end();
        const auto closing = candidates == closings.end()
                                 ? std::vector<std::size_t>::const_iterator{}
                                 : std::upper_bound(candidates->second.begin(), candidates->second.end(), i);
        if (candidates != closings.end() && closing != candidates->second.end()) {
            // The line break before the closing line is the form's own: a
            // LF or a CR alone, or a CR LF when the opening line ends with
            // one too. A CR before a LF of its own is the value's last byte.
            const Line& opening = lines_[i];
            const Line& close = lines_[*closing];
            const bool crlf = text_.compare(opening.end, 2, "\r\n") == 0 && close.start >= opening.next + 2 &&
                              text_.compare(close.start - 2, 2, "\r\n") == 0;
            const std::size_t end = close.start > opening.next ? close.start - (crlf ? 2 : 1) : opening.next;
            entry.value = text_.substr(opening.next, end - opening.next);
            entry.block = true;
            entry.lastLine = *closing;
            entry.valueEnd = close.end;
            i = *closing;
        } else {
            entry.quoted = written.size() >= 2 && written.front() == '"' && written.back() == '"';
            entry.value = std::string(entry.quoted ? written.substr(1, written.size() - 2) : written);
        }
        sections_[current].lastLine = entry.lastLine;
        entries_.push_back(std::move(entry));
    }
}

const IniEditor::Entry* IniEditor::Find(std::string_view section, std::string_view key) const
{
    // Of a key that comes twice, the last one counts.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (SameIniName(entry->key, key) && SameIniName(sections_[entry->section].name, section))
            return &*entry;
    }
    return nullptr;
}

std::optional<std::string> IniEditor::Value(std::string_view section, std::string_view key) const
{
    const Entry* entry = Find(section, key);
    if (entry == nullptr)
        return std::nullopt;
    return entry->value;
}

std::string IniEditor::LineEnd() const
{
    const std::size_t found = text_.find_first_of("\r\n", bodyStart_);
    if (found == npos || text_[found] == '\n')
        return "\n";
    return text_.compare(found, 2, "\r\n") == 0 ? "\r\n" : "\r";
}

std::string IniEditor::Written(std::string_view value, bool quoted) const
{
    if (!NeedsBlock(value)) {
        if (quoted || NeedsQuotes(value))
            return '"' + std::string(value) + '"';
        return std::string(value);
    }
    // A tag that occurs nowhere in the file and the value, in no letter
    // case: no line of the value can close it, and no unclosed opening
    // elsewhere in the file can take its closing line for its own.
    std::string tag = "END";
    for (int n = 1; ContainsIgnoringCase(value, tag) || ContainsIgnoringCase(text_, tag); ++n)
        tag = "END" + std::to_string(n);
    // The form's own line breaks: CR LF in a file of CR LF lines, a LF
    // otherwise (a CR alone before a value that starts with a LF would read
    // as one CR LF).
    const std::string lineBreak = LineEnd() == "\r\n" ? "\r\n" : "\n";
    return std::string(kBlockOpening) + tag + lineBreak + std::string(value) + lineBreak + tag;
}

std::size_t IniEditor::WritePosition(std::string_view section, std::string_view key) const
{
    if (const Entry* entry = Find(section, key))
        return entry->valueStart;
    const Section* target = LastSection(section);
    if (target == nullptr)
        return text_.size();
    return target->lastLine == npos ? bodyStart_ : lines_[target->lastLine].next;
}

const IniEditor::Section* IniEditor::LastSection(std::string_view name) const
{
    const Section* found = nullptr;
    for (const Section& candidate : sections_) {
        if (SameIniName(candidate.name, name))
            found = &candidate;
    }
    return found;
}

void IniEditor::QuoteOpeningsClosedBy(std::string_view value, std::size_t position)
{
    // A line of the value that holds only the tag of an opening "<<<TAG"
    // before it that has no closing line would close that opening and take
    // everything in between for its value. Such an opening reads as the
    // one-line text "<<<TAG"; in quotes it reads the same and opens nothing.
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos <= value.size();) {
        const std::size_t end = std::min(value.find_first_of("\r\n", pos), value.size());
        lines.push_back(TrimEnd(value.substr(pos, end - pos)));
        if (end == value.size())
            break;
        pos = end + (value.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    bool changed = false;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->block || entry->quoted || entry->valueStart >= position ||
            !entry->value.starts_with(kBlockOpening))
            continue;
        const std::string_view tag = std::string_view(entry->value).substr(kBlockOpening.size());
        if (IsTag(tag) && std::find(lines.begin(), lines.end(), tag) != lines.end()) {
            text_.replace(entry->valueStart, entry->valueEnd - entry->valueStart, '"' + entry->value + '"');
            changed = true;
        }
    }
    if (changed)
        Parse();
}

bool IniEditor::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    auto blankAtEnds = [](std::string_view name) {
        return !name.empty() && (IsBlank(name.front()) || IsBlank(name.back()));
    };
    if (section.find_first_of("]\r\n") != npos || blankAtEnds(section))
        return false;
    if (key.empty() || key.find_first_of("=\r\n") != npos || blankAtEnds(key) || key.front() == ';' ||
        key.front() == '#' || key.front() == '[')
        return false;
    value = value.substr(0, value.find('\0'));

    const Entry* entry = Find(section, key);
    if (entry != nullptr && entry->value == value)
        return true;
    if (NeedsBlock(value)) {
        QuoteOpeningsClosedBy(value, WritePosition(section, key));
        entry = Find(section, key);
    }

    if (entry != nullptr) {
        // The key's own line: what stands before the value and after it stays.
        text_.replace(entry->valueStart, entry->valueEnd - entry->valueStart, Written(value, entry->quoted));
        Parse();
        return true;
    }

    const std::string lineEnd = LineEnd();
    const std::string line = std::string(key) + "=" + Written(value, false) + lineEnd;
    if (const Section* target = LastSection(section)) {
        // After the last key of the section (the last time it opens), so that
        // the blank lines and comments before the next section stay with it.
        if (target->lastLine == npos) {
            text_.insert(bodyStart_, line);
        } else {
            const Line& after = lines_[target->lastLine];
            text_.insert(after.next, (after.end == after.next ? lineEnd : std::string()) + line);
        }
    } else {
        std::string added;
        if (!lines_.empty() && lines_.back().end == lines_.back().next)
            added = lineEnd;
        text_ += added + "[" + std::string(section) + "]" + lineEnd + line;
    }
    Parse();
    return true;
}

}  // namespace velmora
