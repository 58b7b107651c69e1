#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// Thrown by ConfLineReader when the file cannot be opened or read, or a line
// does not fit the line buffer. LoadCatalogSection catches it in one place and
// reports the failed scan.
class CatalogReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads avrdude.conf as bytes, one line at a time, into one fixed line buffer.
// A line ends at LF, which is not part of it; a CR before the LF stays. A line
// of more than kMaxLineLength bytes is a failed read, never a cut one, so a
// damaged file cannot be half-understood.
class ConfLineReader {
public:
    static constexpr std::size_t kLineBufferSize = 2000;
    static constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;

    explicit ConfLineReader(const std::string& fileName);
    ~ConfLineReader();
    ConfLineReader(const ConfLineReader&) = delete;
    ConfLineReader& operator=(const ConfLineReader&) = delete;

    // True once every byte of the file has been read.
    [[nodiscard]] bool AtEnd();

    // The next line, valid until the following call of ReadLine (AtEnd()
    // leaves it as it is). At the end of the file the line is empty.
    std::string_view ReadLine();

private:
    // Loads the next chunk of the file; false when nothing is left.
    bool Refill();

    std::FILE* file_ = nullptr;
    // The read-ahead keeps the system calls few; a line that lies whole in it
    // is handed out from there, one that spans two chunks from line_.
    char chunk_[64 * 1024];
    std::size_t chunkPos_ = 0;
    std::size_t chunkLen_ = 0;
    char line_[kLineBufferSize];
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
