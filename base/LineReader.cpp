#include "base/LineReader.h"

#include <algorithm>
#include <cstring>

#include "base/PosixIo.h"

namespace velmora {

namespace {

// Room for the whole file and one more character, so that one read takes
// it all and the next sees its end; a file that grows meanwhile is read
// on as usual. Always more than the longest line that is kept.
std::size_t BufferSize(std::int64_t size)
{
    if (size < 0 || static_cast<std::uint64_t>(size) >= LineReader::kWholeReadLimit)
        return LineReader::kChunkSize;
    return std::max(LineReader::kChunkSize, static_cast<std::size_t>(size) + 1);
}

}  // namespace

LineReader::LineReader(int fd, std::int64_t size)
    : fd_(fd), capacity_(BufferSize(size)), block_(new char[capacity_ + kBufferAlignment])
{
    void* start = block_.get();
    std::size_t room = capacity_ + kBufferAlignment;
    buffer_ = static_cast<char*>(std::align(kBufferAlignment, capacity_, start, room));
}

LineReader::Result LineReader::NextAtBufferEnd(std::string_view& line)
{
    for (;;) {
        const std::size_t available = end_ - begin_;
        if (const void* lf = std::memchr(buffer_ + begin_, '\n', available)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(lf) - (buffer_ + begin_));
            if (length > kMaxLineLength)
                return Result::TooLong;
            // A line that takes the last byte in the buffer would be
            // overwritten by the read of the next AtEnd(), while its reader
            // may still look at it: the read comes first, the line moves to
            // the buffer's start with it.
            if (length + 1 == available && !eof_)
                Refill();
            line = {buffer_ + begin_, length};
            begin_ += length + 1;
            return Result::Line;
        }
        if (available > kMaxLineLength)
            return Result::TooLong;
        if (eof_) {
            line = {buffer_ + begin_, available};
            begin_ = end_;
            return Result::Line;
        }
        Refill();
    }
}

std::size_t LineReader::Ensure(std::size_t wanted)
{
    wanted = std::min(wanted, capacity_);
    while (end_ - begin_ < wanted && !eof_)
        Refill();
    return end_ - begin_;
}

void LineReader::Refill()
{
    const std::size_t kept = end_ - begin_;
    if (kept > 0 && begin_ > 0)
        std::memmove(buffer_, buffer_ + begin_, kept);
    begin_ = 0;
    end_ = kept;
    // Straight from the descriptor: a stream's own buffer would only add a
    // copy. A failed read ends the text as the end of the file does.
    const ssize_t got = ReadSome(fd_, buffer_ + end_, capacity_ - end_);
    if (got <= 0) {
        eof_ = true;
        failed_ = got < 0;
    } else {
        end_ += static_cast<std::size_t>(got);
    }
}

}  // namespace velmora
