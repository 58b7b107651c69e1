#include "sim/FileFormats.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/HexDigits.h"

namespace velmora::sim {

namespace {

constexpr std::size_t kRecordSize = 32;

std::string Record(std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
                   std::size_t count)
{
    char field[16];
    std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + (address & 0xFF) + type);
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(count), address,
                  type);
    std::string line = field;
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(field, sizeof field, "%02X", data[i]);
        line += field;
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    std::snprintf(field, sizeof field, "%02X\n", static_cast<std::uint8_t>(-sum) & 0xFF);
    return line + field;
}

// Reads `digits` hex digits at `pos`; -1 when one is missing or not hex.
long HexField(std::string_view line, std::size_t pos, std::size_t digits)
{
    if (pos + digits > line.size())
        return -1;
    long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = HexDigitValue(line[pos + i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string_view TakeLine(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

std::string HexTextOf(const std::vector<std::uint8_t>& bytes, bool digitsAsNeeded)
{
    std::string text;
    char value[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(value, sizeof value, digitsAsNeeded ? ",0x%x" : ",0x%02x", bytes[i]);
        // The first byte has no comma before it.
        text += value + (i == 0 ? 1 : 0);
    }
    return text + "\n";
}

std::string IntelHexOf(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    std::size_t segment = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += kRecordSize) {
        if (offset >> 16 != segment) {
            segment = offset >> 16;
            const std::uint8_t upper[2] = {static_cast<std::uint8_t>(segment >> 8),
                                           static_cast<std::uint8_t>(segment)};
            text += Record(0x04, 0, upper, 2);
        }
        // A record never crosses a 64 KiB boundary: 32 divides 65536.
        const std::size_t count = std::min(kRecordSize, bytes.size() - offset);
        text += Record(0x00, static_cast<std::uint16_t>(offset & 0xFFFF), &bytes[offset], count);
    }
    return text + ":00000001FF\n";
}

DecodedImage ParseByteList(std::string_view text, std::string_view source)
{
    DecodedImage result;
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
    const auto isSeparator = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
    };
    while (pos < text.size()) {
        while (pos < text.size() && isSeparator(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        const std::string token(text.substr(pos, end - pos));
        char* stop = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(token.c_str(), &stop, 0);
        if (token.front() == '-' || *stop != '\0' || errno != 0 || value > 0xFF) {
            result.error = "avrdude: invalid byte value (" + token + ") specified in " +
                           std::string(source) + "\n";
            return result;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        pos = end;
    }
    result.bytes = std::move(bytes);
    return result;
}

DecodedImage ParseIntelHex(std::string_view text, std::string_view fileName, std::size_t capacity)
{
    DecodedImage result;
    std::vector<std::uint8_t> bytes;
    const std::string name(fileName);
    std::size_t base = 0;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        std::string_view line = TakeLine(text);
        ++lineNumber;
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::string at = " at line " + std::to_string(lineNumber) + " of " + name + "\n";
        const long count = HexField(line, 1, 2);
        const long address = HexField(line, 3, 4);
        const long type = HexField(line, 7, 2);
        if (line.front() != ':' || count < 0 || address < 0 || type < 0 ||
            line.size() != static_cast<std::size_t>(count) * 2 + 11) {
            result.error = "ihex2b(): invalid record" + at;
            return result;
        }
        std::vector<std::uint8_t> data;
        unsigned sum = static_cast<unsigned>(count + (address >> 8) + (address & 0xFF) + type);
        for (long i = 0; i < count; ++i) {
            const long value = HexField(line, 9 + 2 * i, 2);
            if (value < 0) {
                result.error = "ihex2b(): invalid record" + at;
                return result;
            }
            data.push_back(static_cast<std::uint8_t>(value));
            sum += static_cast<unsigned>(value);
        }
        const long checksum = HexField(line, 9 + 2 * count, 2);
        if (checksum < 0 || ((sum + static_cast<unsigned>(checksum)) & 0xFF) != 0) {
            result.error = "ihex2b(): record checksum mismatch" + at;
            return result;
        }
        if (type == 0x01)
            break;
        if (type == 0x02 || type == 0x04) {
            if (count != 2) {
                result.error = "ihex2b(): invalid record" + at;
                return result;
            }
            const std::size_t value = static_cast<std::size_t>(data[0]) << 8 | data[1];
            base = type == 0x02 ? value << 4 : value << 16;
            continue;
        }
        if (type != 0x00)
            continue;  // start addresses mean nothing to a chip image
        const std::size_t first = base + static_cast<std::size_t>(address);
        if (first + data.size() > capacity) {
            char where[24];
            std::snprintf(where, sizeof where, "0x%04zx", first + data.size());
            result.error = "ihex2b(): address " + std::string(where) + " out of range" + at;
            return result;
        }
        if (bytes.size() < first + data.size())
            bytes.resize(first + data.size(), 0xFF);
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
    }
    result.bytes = std::move(bytes);
    return result;
}

bool LooksLikeIntelHex(std::string_view text)
{
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        return c == ':';
    }
    return false;
}

}  // namespace velmora::sim
