#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

// Every reader of hex text in Velmora (avrdude.conf, the settings file, HEX
// records, a typed grid cell, the stand-in tool's files) accepts the same
// digits: 0-9, a-f and A-F. Anything else, bytes from 0x80 on included, is
// no digit.

// The value of one hex digit, either case; -1 for any other character.
[[nodiscard]] inline constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of a digit of a number written in base 10 or 16 (hex digits of
// either case); -1 for a character that is no digit of that base, so "1a"
// is no decimal number.
[[nodiscard]] inline constexpr int DigitValue(char c, int base)
{
    const int value = HexDigitValue(c);
    return value < base ? value : -1;
}

// HexDigitValue as a table by byte, for the loops that read a whole file.
inline constexpr std::array<std::int8_t, 256> kHexDigitValues = [] {
    std::array<std::int8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = static_cast<std::int8_t>(HexDigitValue(static_cast<char>(c)));
    return table;
}();

// Two hex digits as one byte; negative when either is no hex digit.
[[nodiscard]] inline int HexPairValue(const unsigned char* text)
{
    return kHexDigitValues[text[0]] * 16 | kHexDigitValues[text[1]];
}

}  // namespace velmora
