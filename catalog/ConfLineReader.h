#pragma once

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/LineReader.h"

namespace velmora {

// Thrown by ConfLineReader when the file cannot be opened or read, or a line
// does not fit the line buffer. LoadCatalogSection catches it in one place and
// reports the failed scan.
class CatalogReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads avrdude.conf as bytes, one line at a time, with LineReader's rules:
// a line ends at LF, which is not part of it; a CR before the LF stays. A
// line of more than LineReader::kMaxLineLength bytes is a failed read, never
// a cut one, so a damaged file cannot be half-understood.
class ConfLineReader {
public:
    explicit ConfLineReader(const std::string& fileName);
    ConfLineReader(const ConfLineReader&) = delete;
    ConfLineReader& operator=(const ConfLineReader&) = delete;

    // True once every byte of the file has been read.
    [[nodiscard]] bool AtEnd()
    {
        if (!reader_.AtEnd())
            return false;
        if (reader_.ReadFailed())
            Fail("read error");
        return true;
    }

    // The next line, valid until the following call of ReadLine (AtEnd()
    // leaves it as it is). At the end of the file the line is empty.
    std::string_view ReadLine()
    {
        std::string_view line;
        if (AtEnd())
            return line;
        if (reader_.Next(line) == LineReader::Result::TooLong)
            Fail("line too long");
        return line;
    }

private:
    [[noreturn]] static void Fail(const char* what);

    // The file's descriptor, closed when the reader goes.
    class File {
    public:
        explicit File(const std::string& fileName);
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        [[nodiscard]] int Descriptor() const { return fd_; }

    private:
        int fd_;
    };

    File file_;
    LineReader reader_;
};

// Whether `part` occurs in `text`. The scanner asks this several times per
// line for patterns that begin with a blank (" ;", " size") in lines that are
// mostly indentation; looking for the first character after the pattern's
// leading blanks keeps that from stopping at every blank of the line.
[[nodiscard]] inline bool Contains(std::string_view text, std::string_view part)
{
    // By hand: find_first_not_of would search its set once per character.
    std::size_t anchorAt = 0;
    while (anchorAt < part.size() && (part[anchorAt] == ' ' || part[anchorAt] == '\t'))
        ++anchorAt;
    if (anchorAt == part.size())
        return text.find(part) != std::string_view::npos;
    if (text.size() < part.size())
        return false;
    const char anchor = part[anchorAt];
    const char* const base = text.data();
    // An anchor beyond this leaves no room for the rest of the pattern.
    const char* const end = base + (text.size() - part.size() + anchorAt + 1);
    for (const char* at = base + anchorAt; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, anchor, static_cast<std::size_t>(end - at)));
        if (at == nullptr)
            return false;
        if (std::memcmp(at - anchorAt, part.data(), part.size()) == 0)
            return true;
    }
    return false;
}

// Asked of nearly every line for a prefix that most lines do not have: the
// first character decides most cases without a call to compare.
[[nodiscard]] inline bool StartsWith(std::string_view text, std::string_view prefix)
{
    if (prefix.empty())
        return true;
    return text.size() >= prefix.size() && text[0] == prefix[0] &&
           std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace velmora
