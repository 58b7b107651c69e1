#include "buffers/IntelHex.h"

#include <algorithm>
#include <cstring>

#include "base/HexDigits.h"
#include "buffers/HexDecode.h"

namespace velmora {

namespace {

// A line must fit a buffer of 2000 characters; longer lines are an error
// rather than a record split in two.
constexpr std::size_t kMaxLineLength = 1999;
constexpr std::int64_t kHexSegment = 0x10000;
constexpr int kBytesPerRecord = 32;

}  // namespace

IntelHexReader::IntelHexReader(std::uint8_t* bytes, std::int64_t capacity, ImageMemory memory, EventLoop& events)
    : bytes_(bytes), capacity_(bytes ? capacity : 0), memory_(memory), events_(events)
{
}

std::size_t IntelHexReader::Take(const unsigned char* text, std::size_t size, bool textEnds)
{
    std::size_t taken = 0;
    while (taken < size && status_ == HexStatus::Ok) {
        // Once per block of lines (see kHexEventLines), the first included.
        if (!eventsDone_ && line_ % kHexEventLines == 0)
            events_.ProcessEvents();
        eventsDone_ = true;
        // Runs of well-formed records, which make up nearly every file; the
        // first line they do not take goes through TakeLine, which gives the
        // same result for the records they take and handles every other line.
        HexRun run{bytes_, capacity_, base_, position_, memory_, line_};
        const HexRunResult run_taken = TakeRecords(text + taken, size - taken, run, events_);
        if (run_taken.taken > 0) {
            base_ = run.base;
            position_ = run.position;
            length_ = position_;
            line_ = run.line;
            taken += run_taken.taken;
            eventsDone_ = run_taken.eventsProcessed;
            continue;
        }
        const unsigned char* line = text + taken;
        const std::size_t available = size - taken;
        const auto* lf = static_cast<const unsigned char*>(std::memchr(line, '\n', available));
        const std::size_t length = lf ? static_cast<std::size_t>(lf - line) : available;
        if (length > kMaxLineLength) {
            status_ = HexStatus::LineTooLong;
            break;
        }
        if (!lf && !textEnds)
            break;  // the rest of the line comes with the next text
        status_ = TakeLine(line, length);
        taken += lf ? length + 1 : length;
        ++line_;
        eventsDone_ = false;
    }
    return taken;
}

HexStatus IntelHexReader::TakeLine(const unsigned char* s, std::size_t size)
{
    if (size > 0 && s[size - 1] == '\r')
        --size;
    if (size % 2 == 0 || size < 11 || s[0] != ':')
        return HexStatus::Ok;

    const int count = HexPairValue(s + 1);
    const int addressHigh = HexPairValue(s + 3);
    const int addressLow = HexPairValue(s + 5);
    const int type = HexPairValue(s + 7);
    if ((count | addressHigh | addressLow | type) < 0 || size != static_cast<std::size_t>(count) * 2 + 11)
        return HexStatus::BadRecord;

    unsigned sum = static_cast<unsigned>(count + addressHigh + addressLow + type);
    const unsigned char* data = s + 9;
    unsigned recordValue = 0;  // the 16-bit value of an extended address record
    if (type == 0x00) {
        position_ = base_ + (addressHigh << 8 | addressLow);
        for (int i = 0; i < count; ++i) {
            const int value = HexPairValue(data + 2 * i);
            if (value < 0)
                return HexStatus::BadRecord;
            if (position_ >= capacity_)
                return HexStatus::OutsideImage;
            bytes_[position_++] = static_cast<std::uint8_t>(value);
            length_ = position_;
            sum += static_cast<unsigned>(value);
        }
        // An empty record can still point past the image.
        if (position_ > capacity_)
            return HexStatus::OutsideImage;
    } else {
        if ((type == 0x02 || type == 0x04) && count != 2)
            return HexStatus::BadRecord;
        for (int i = 0; i < count; ++i) {
            const int value = HexPairValue(data + 2 * i);
            if (value < 0)
                return HexStatus::BadRecord;
            recordValue = recordValue << 8 | static_cast<unsigned>(value);
            sum += static_cast<unsigned>(value);
        }
    }

    // A record with good digits counts, even with a wrong checksum: an empty
    // data record moves the loaded length to where it points.
    const int checksum = HexPairValue(data + 2 * count);
    if (checksum < 0)
        return HexStatus::BadRecord;
    sum += static_cast<unsigned>(checksum);
    length_ = position_;
    if ((sum & 0xFF) != 0)
        return HexStatus::BadRecord;
    if (type == 0x02 || type == 0x04)
        base_ = ExtendedBase(type, recordValue, memory_);
    return HexStatus::Ok;
}

IntelHexWriter::IntelHexWriter(const std::uint8_t* bytes, std::int64_t size, EventLoop& events)
    : bytes_(bytes), size_(bytes ? std::max<std::int64_t>(size, 0) : 0), events_(events)
{
}

std::size_t IntelHexWriter::Next(char* out, std::size_t room)
{
    // In locals: the members would be read again after every line, which
    // goes out through a call and a char pointer that could point at them.
    const std::uint8_t* const bytes = bytes_;
    const std::int64_t size = size_;
    std::int64_t address = address_;
    char* at = out;
    const char* const last = out + room - kMinRoom;  // the last place a record may start
    while (address < size && at <= last) {
        // As the reader does, once per block of records: each record but the
        // last holds kBytesPerRecord bytes.
        if (address % (kBytesPerRecord * kHexEventLines) == 0)
            events_.ProcessEvents();
        // Each further 64 KiB starts with its extended linear address.
        if (address > 0 && address % kHexSegment == 0) {
            const auto upper = static_cast<unsigned>(address >> 16);
            const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
            at += FormatHexRecord(0x04, 0, value, 2, at);
        }
        const int count = static_cast<int>(std::min<std::int64_t>(size - address, kBytesPerRecord));
        at += FormatHexRecord(0x00, static_cast<int>(address % kHexSegment), bytes + address, count, at);
        address += count;
    }
    address_ = address;
    static constexpr char kEndRecord[] = ":00000001FF\r\n";
    if (address >= size && !ended_ && at <= last) {
        std::memcpy(at, kEndRecord, sizeof kEndRecord - 1);
        at += sizeof kEndRecord - 1;
        ended_ = true;
    }
    return static_cast<std::size_t>(at - out);
}

}  // namespace velmora
