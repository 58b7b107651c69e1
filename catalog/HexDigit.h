#pragma once

namespace velmora {

// The value of one hex digit, either case; -1 for any other character. The
// catalog, the settings file and the stand-in tool all read hex digit by
// digit, so they share this one.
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

}  // namespace velmora
