#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The text of an INI file, read and changed one key at a time. A change
// touches only the key's own line: its spacing and quotes stay, a new key
// goes after the last key of its section, a new section at the end of the
// file, each in the file's own line ends (LF, CR LF or CR). Every other byte
// stays as it was: comments, blank lines, lines that are no key, the keys
// and sections of other programs.
//
// The rules of reading are those the settings file has always been read by:
// a line ends at LF, CR LF or a CR alone; a UTF-8 byte order mark at the start
// is passed over; "[name]" opens a section, "key=value" is a key, a line that
// starts with ';' or '#' is a comment, blanks and tabs around names and values
// do not count; one pair of double quotes around a value is taken off (so a
// value can keep blanks at its ends); names compare without regard to ASCII
// case; keys before the first section belong to the unnamed one, which "[]"
// opens again; of a key that comes twice in a section the last one counts.
// A value "<<<TAG" followed by lines up to a line that holds only TAG is
// the multi-line value between them (the line break before TAG belongs to
// the form); without that closing line it is the one-line text "<<<TAG".
class IniEditor {
public:
    IniEditor() = default;
    explicit IniEditor(std::string text);

    // The file's whole text, as it is to be saved.
    [[nodiscard]] const std::string& Text() const { return text_; }

    // The value of the key, or nothing when the section holds no such key.
    [[nodiscard]] std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Gives the key this value: its line is rewritten in place, or a line is
    // added for it. A value equal to the one the key has leaves the text as
    // it is. A value with a line break, or one that starts with "<<<", takes
    // the multi-line form, with a tag that occurs in no letter case in the
    // value or the file, so that no line of it can be read as a key, a
    // section or its end. One other line may change then, and keeps its
    // value: a key before it whose value is an opening "<<<TAG" without its
    // closing line, when a line of the new value is TAG, is put in quotes.
    // A value is cut at a NUL byte. False (and the text unchanged) for a name
    // that no line can hold: a section name with ']', a key name with '=',
    // either with a line break or with blanks at its ends, or a key name
    // that is empty or would read as a comment or a section.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::size_t start;  // first byte
        std::size_t end;    // the byte after its text, where its line break starts
        std::size_t next;   // the start of the next line
    };
    struct Entry {
        std::size_t section;     // index into sections_
        std::string key;         // as written, for comparing
        std::size_t firstLine;   // the key's line
        std::size_t lastLine;    // its closing line in the multi-line form, else firstLine
        std::size_t valueStart;  // where the value as written begins (after "=" and its blanks)
        std::size_t valueEnd;    // where it ends: before trailing blanks, or the closing line's end
        bool quoted;             // a one-line value within double quotes
        bool block;              // the multi-line form
        std::string value;       // as read
    };
    struct Section {
        std::string name;               // as written
        std::size_t headerLine;         // npos for the unnamed section before any "["
        std::size_t lastLine;           // the header or the last line of its last key
    };

    void Parse();
    [[nodiscard]] const Entry* Find(std::string_view section, std::string_view key) const;
    [[nodiscard]] std::string LineEnd() const;
    [[nodiscard]] std::string Written(std::string_view value, bool quoted) const;
    // Where a write of the key puts its value.
    [[nodiscard]] std::size_t WritePosition(std::string_view section, std::string_view key) const;
    [[nodiscard]] const Section* LastSection(std::string_view name) const;
    // Puts in quotes every unclosed opening before `position` that a line
    // of `value` would close.
    void QuoteOpeningsClosedBy(std::string_view value, std::size_t position);

    std::string text_;
    std::size_t bodyStart_ = 0;  // after a byte order mark
    std::vector<Line> lines_;
    std::vector<Entry> entries_;
    std::vector<Section> sections_;
};

// Whether two INI names are the same: ASCII letters compare without case.
[[nodiscard]] bool SameIniName(std::string_view a, std::string_view b);

}  // namespace velmora
