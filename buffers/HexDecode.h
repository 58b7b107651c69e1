#pragma once

#include <cstddef>
#include <cstdint>

#include "buffers/ImageMemory.h"
#include "seams/EventLoop.h"

namespace velmora {

// Where the processor has AVX2, the HEX reader takes runs of well-formed
// records through TakeRecords, 32 characters at a time; it is chosen at
// start. Exact takes no fast path at all: the reader then goes line by line,
// as it does on every other processor. The line-by-line reader is the
// reference the fast form is held to.
enum class HexDecoder { Avx2, Exact };

// Switches to another form (tests run both); false when the processor lacks it.
bool SelectHexDecoder(HexDecoder decoder);
[[nodiscard]] HexDecoder SelectedHexDecoder();

// The HEX reader processes pending window events before the first line of a
// file and before every kHexEventLines-th line after it (the writer likewise
// before every kHexEventLines-th record): often enough that the window stays
// responsive while a long file loads (a line is at most 2000 characters, so
// a block is a few milliseconds of work at the slowest), rarely enough that
// the event loop, which costs far more than decoding a line, does not set
// the pace.
inline constexpr std::int64_t kHexEventLines = 1024;

// What the usual records of a HEX read change.
struct HexRun {
    std::uint8_t* bytes;
    std::int64_t capacity;
    std::int64_t base;      // from the last type 02 or 04 record
    std::int64_t position;  // where the next data byte goes
    ImageMemory memory = ImageMemory::Flash;  // places the EEPROM section (see ExtendedBase)
    std::int64_t line = 0;  // lines of the file before the text; moves past the lines taken
};

// Where avr-objcopy puts the EEPROM section in its HEX output: an .eep file
// written without moving the section to 0 starts with the extended linear
// address 0x0081.
inline constexpr std::int64_t kEepromSectionAddress = 0x810000;

// The base a type 02 (segment, value << 4) or type 04 (linear, value << 16)
// record sets. For an EEPROM image, addresses from kEepromSectionAddress on
// count from EEPROM address 0, so such a file loads where it belongs.
[[nodiscard]] inline std::int64_t ExtendedBase(int type, unsigned value, ImageMemory memory)
{
    const std::int64_t base = static_cast<std::int64_t>(value & 0xFFFF) << (type == 0x04 ? 16 : 4);
    return memory == ImageMemory::Eeprom && base >= kEepromSectionAddress ? base - kEepromSectionAddress : base;
}

struct HexRunResult {
    std::size_t taken;     // characters of text taken
    bool eventsProcessed;  // already done for the line where the run stopped
};

// Takes the lines at the start of text (size characters) that are records
// the line-by-line reader would take without an error, and gives the same
// result: a colon, count (0 to 255), address, type, the data and the
// checksum, all in hex digits of either case and nothing else, then the line
// feed (CR LF or LF) right where the count says the record ends, with a good
// checksum. Type 00 stores its bytes when they all fit the array and moves
// run.position past them; types 02 and 04 (with their two bytes) set
// run.base; other types store nothing. Nothing is stored from a line that is
// not taken. Pending events are processed before each line but the first
// whose number (run.line counts the lines before the text) is a multiple of
// kHexEventLines, as the reader does. Stops at the first line that is
// anything else, or is not complete within size. Takes nothing unless the
// form is Avx2.
[[nodiscard]] HexRunResult TakeRecords(const unsigned char* text, std::size_t size, HexRun& run, EventLoop& events);

// Writes one record line as the HEX writer puts it out: ":", count, address,
// type, the count data bytes (at most 255) and the checksum in upper-case
// digits, then CR LF; returns the number of characters (count * 2 + 13).
std::size_t FormatHexRecord(int type, int address, const std::uint8_t* data, int count, char* out);

}  // namespace velmora
