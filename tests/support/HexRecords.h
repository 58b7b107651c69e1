#pragma once

// Intel HEX record lines for tests and benchmarks, written here from the
// format's rules rather than with Velmora's writer, so that a fault in the
// writer cannot hide itself in a test's input.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

// ":", the given bytes as pairs of upper-case digits, then the checksum that
// makes all of them add up to 0 modulo 256, then `ending`. The bytes are the
// fields as they stand in the line (count, address high and low, type, data),
// so a test can give a count that does not fit the data.
inline std::string HexLine(const std::vector<std::uint8_t>& fields, std::string_view ending = "")
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line = ":";
    line.reserve(2 * fields.size() + 3 + ending.size());
    unsigned sum = 0;
    const auto put = [&line](unsigned value) {
        line += kDigits[value >> 4 & 0x0F];
        line += kDigits[value & 0x0F];
    };
    for (const std::uint8_t byte : fields) {
        put(byte);
        sum += byte;
    }
    put((0u - sum) & 0xFF);
    line += ending;
    return line;
}

// One record of the given type at a 16-bit address with its data (at most
// 255 bytes), its count taken from the data.
inline std::string HexRecord(int type, int address, const std::vector<std::uint8_t>& data,
                             std::string_view ending = "")
{
    std::vector<std::uint8_t> fields{static_cast<std::uint8_t>(data.size()),
                                     static_cast<std::uint8_t>(address >> 8 & 0xFF),
                                     static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(type)};
    fields.reserve(4 + data.size());
    for (const std::uint8_t byte : data)
        fields.push_back(byte);
    return HexLine(fields, ending);
}

}  // namespace velmora::testing
