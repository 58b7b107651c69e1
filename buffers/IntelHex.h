#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "buffers/ImageMemory.h"
#include "seams/EventLoop.h"

namespace velmora {

// How a HEX read ended. Every error stops the read at once; what was stored
// before it stays.
enum class HexStatus {
    Ok,
    BadRecord,     // a record line with a bad pair, the wrong length or a wrong checksum
    OutsideImage,  // a data byte that would lie past the image
    LineTooLong,   // a line that does not fit 2000 characters
};

// Reads Intel HEX text into an image of capacity bytes, fed as it arrives.
// Lines end at LF, with or without a CR before it. Record lines take hex
// digits of either case; types 02 and 04 set the base of the addresses of
// the data records after them, so images beyond 64 KiB load at their true
// offsets; other types store nothing. A line that cannot be a record (a blank
// line, a comment, a record that gained one trailing blank: even length,
// shorter than 11, no ":") is passed over. Bytes the text does not supply
// keep what was there. Pending events are processed before the first line
// and before every kHexEventLines-th line after it.
class IntelHexReader {
public:
    IntelHexReader(std::uint8_t* bytes, std::int64_t capacity, ImageMemory memory, EventLoop& events);

    // Takes the lines at the start of text (size characters): every complete
    // one, and with textEnds (no text follows) a last line without its LF.
    // Returns the characters taken; the rest, a line still incomplete, is
    // given again at the start of the next text. Takes nothing after an error.
    std::size_t Take(const unsigned char* text, std::size_t size, bool textEnds);

    [[nodiscard]] HexStatus Status() const { return status_; }
    // Just past the last data byte stored or record completed, 0 before any.
    [[nodiscard]] std::int64_t Length() const { return length_; }

private:
    HexStatus TakeLine(const unsigned char* line, std::size_t size);

    std::uint8_t* bytes_;
    std::int64_t capacity_;
    ImageMemory memory_;
    EventLoop& events_;
    HexStatus status_ = HexStatus::Ok;
    std::int64_t position_ = 0;     // where the next data byte goes
    std::int64_t length_ = 0;       // the loaded length so far
    std::int64_t base_ = 0;         // from the last type 02 or 04 record
    std::int64_t line_ = 0;         // lines taken so far
    bool eventsDone_ = false;       // the events before line_ are processed (or not due)
};

// Writes an image of size bytes as Intel HEX text as Velmora saves it:
// data records of 32 bytes (the last one shorter) in upper-case digits, a
// type 04 record before each further 64 KiB, so an image up to 64 KiB is
// type 00 records only, then the end record; every line ends with CR LF.
// Pending events are processed before every kHexEventLines-th data record,
// the first included.
class IntelHexWriter {
public:
    // Room for the most the writer puts out at once: a type 04 record and a
    // data record of 32 bytes.
    static constexpr std::size_t kMinRoom = (1 + 2 * (4 + 2 + 1) + 2) + (1 + 2 * (4 + 32 + 1) + 2);

    IntelHexWriter(const std::uint8_t* bytes, std::int64_t size, EventLoop& events);

    // Writes the next whole lines into out, at most room characters (at
    // least kMinRoom), and returns how many; 0 once everything is written.
    std::size_t Next(char* out, std::size_t room);

private:
    const std::uint8_t* bytes_;
    std::int64_t size_;
    EventLoop& events_;
    std::int64_t address_ = 0;  // of the next data byte
    bool ended_ = false;        // the end record is out
};

}  // namespace velmora
