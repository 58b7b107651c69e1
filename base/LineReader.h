#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace velmora {

// Reads a text file line by line from a descriptor through one buffer, so
// that neither a huge file nor a line without end costs more than the
// buffer. avrdude.conf and HEX images are read so: both keep the classic
// limit of a line that fits 2000 characters, and a longer line is a failed
// read, never a line cut in two, so a damaged file cannot be half understood.
//
// A line ends at LF, which is not part of it; a CR before the LF stays, and
// so does any other byte, NUL included. The last line may lack its LF; a
// file that ends with LF has no empty line after it.
class LineReader {
public:
    static constexpr std::size_t kLineBufferSize = 2000;
    static constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;
    // The read-ahead for a file of unknown or large size.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 16;
    // A file below this size (a HEX image of the largest Flash is about
    // 1 MB) is read whole in one call.
    static constexpr std::size_t kWholeReadLimit = std::size_t{1} << 22;

    enum class Result { Line, TooLong };

    // fd stays the caller's. size: the file's size when it was opened, which
    // lets a small file be read in one call; -1 reads in chunks.
    explicit LineReader(int fd, std::int64_t size = -1);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True when no character is left (also after a failed read). The line
    // handed out last stays as it was.
    [[nodiscard]] bool AtEnd()
    {
        if (begin_ == end_ && !eof_)
            Refill();
        return begin_ == end_;
    }

    // The next line; call only when !AtEnd(). The line stays valid until the
    // next call of Next, Ensure or Consume. Nearly every line lies whole in
    // the buffer, before its last byte: that case is inline, the catalog
    // scanners ask for every line of a large file.
    Result Next(std::string_view& line)
    {
        const std::size_t available = end_ - begin_;
        if (const void* lf = std::memchr(buffer_ + begin_, '\n', available)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - (buffer_ + begin_));
            if (length <= kMaxLineLength && length + 1 < available) {
                line = {buffer_ + begin_, length};
                begin_ += length + 1;
                return Result::Line;
            }
        }
        return NextAtBufferEnd(line);
    }

    // True once a read has failed; the text then ended there.
    [[nodiscard]] bool ReadFailed() const { return failed_; }

    // For readers that take several lines at once straight from the buffer:
    // at least wanted characters from the current position (at most the
    // buffer's size, kChunkSize or more), unless the file ends before;
    // returns how many there are.
    std::size_t Ensure(std::size_t wanted);
    [[nodiscard]] const unsigned char* Data() const
    {
        return reinterpret_cast<const unsigned char*>(buffer_ + begin_);
    }
    void Consume(std::size_t count) { begin_ += count; }

private:
    // Next for a line that is too long, lacks its LF yet, or takes the last
    // byte in the buffer.
    Result NextAtBufferEnd(std::string_view& line);
    void Refill();

    int fd_;
    std::size_t capacity_;
    // The kernel copies a file into memory many times slower when the bytes
    // land a few bytes past where they lie in its pages (measured: 230 µs
    // instead of 30 µs for 620 KB), and a large block from malloc starts 16
    // bytes into a page. Reads go to the buffer's start or past a kept line
    // (under 2000 characters), so with this alignment they never land there.
    static constexpr std::size_t kBufferAlignment = 64;
    std::unique_ptr<char[]> block_;
    char* buffer_;  // aligned, inside block_; only what read put there is read
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

}  // namespace velmora
