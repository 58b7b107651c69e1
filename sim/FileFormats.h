#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sim {

// Cuts the next line off the front of `text` and gives it without its line
// feed; the last line needs none.
[[nodiscard]] std::string_view TakeLine(std::string_view& text);

// The "h" output format: "0xd9" for one byte, "0x1e,0x93,0x07" for several,
// then a line feed; with `digitsAsNeeded` "0x1e,0x93,0x7" as avrdude 7 and 8
// write it.
[[nodiscard]] std::string HexTextOf(const std::vector<std::uint8_t>& bytes, bool digitsAsNeeded = false);

// Intel HEX with 32-byte data records, extended linear address records past
// 64 KiB, and the end-of-file record.
[[nodiscard]] std::string IntelHexOf(const std::vector<std::uint8_t>& bytes);

struct DecodedImage {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string error;  // diagnostic lines ended by line feeds
};

// Byte values separated by blanks, line ends or commas, each in C notation
// (0x1e, 036, 30): the "m" argument and the contents of an "h" file.
// `source` names where the text came from, for the message.
[[nodiscard]] DecodedImage ParseByteList(std::string_view text, std::string_view source);

// An Intel HEX text into an image starting at address 0, gaps filled with
// 0xFF. Data at or past `capacity` is an error, as is a damaged record.
[[nodiscard]] DecodedImage ParseIntelHex(std::string_view text, std::string_view fileName,
                                         std::size_t capacity);

// What the "a" format takes for Intel HEX: a text whose first non-blank
// character is a colon.
[[nodiscard]] bool LooksLikeIntelHex(std::string_view text);

}  // namespace velmora::sim
