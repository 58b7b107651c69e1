#include "tool/DeviceSignature.h"

#include <cctype>
#include <cstdio>

namespace velmora {

namespace {

// The marker's 18 characters and the blank after it.
constexpr std::size_t kSignatureOffset = 19;
constexpr std::size_t kSignatureLength = 8;

// 1-based position of the first marker of either spelling; 0 when absent.
std::size_t MarkerPosition(const std::string& log)
{
    // avrdude 7 writes "device signature =", older versions and 8.x "Device signature =".
    std::size_t position = 0;
    for (const char* marker : {"Device signature =", "device signature ="}) {
        const std::size_t found = log.find(marker);
        if (found != std::string::npos && (position == 0 || found + 1 < position))
            position = found + 1;
    }
    return position;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Trimmed(const std::string& text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])) != 0)
        ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0)
        --end;
    return text.substr(start, end - start);
}

}  // namespace

std::string ExtractSignature(const std::string& log)
{
    const std::size_t start = MarkerPosition(log) + kSignatureOffset - 1;  // 0-based
    if (start >= log.size())
        return {};
    return log.substr(start, kSignatureLength);
}

std::optional<std::string> SignatureFromLog(const std::string& log)
{
    const std::size_t position = MarkerPosition(log);
    if (position == 0)
        return std::nullopt;
    const std::string classic = ExtractSignature(log);
    if (classic.size() == kSignatureLength && classic.starts_with("0x") && IsHex(classic[2]) && IsHex(classic[3]) &&
        IsHex(classic[4]) && IsHex(classic[5]) && IsHex(classic[6]) && IsHex(classic[7]))
        return classic;

    // "1E 95 0F": three pairs of hex digits, single blanks between them.
    const std::size_t start = position + kSignatureOffset - 1;
    constexpr std::size_t kSpacedLength = 8;
    if (start + kSpacedLength > log.size())
        return std::nullopt;
    const std::string spaced = log.substr(start, kSpacedLength);
    std::string signature = "0x";
    for (std::size_t i = 0; i < kSpacedLength; i += 3) {
        if (!IsHex(spaced[i]) || !IsHex(spaced[i + 1]) || (i + 2 < kSpacedLength && spaced[i + 2] != ' '))
            return std::nullopt;
        signature += Lower(spaced[i]);
        signature += Lower(spaced[i + 1]);
    }
    // The pairs end there: "1E 95 0F0" is no signature.
    if (start + kSpacedLength < log.size() && IsHex(log[start + kSpacedLength]))
        return std::nullopt;
    return signature;
}

bool IsEmptySignature(const std::string& signature)
{
    return signature == "0x000000" || signature == "0xffffff";
}

std::optional<std::string> SignatureFromResultFile(const std::string& text)
{
    std::string signature = "0x";
    std::size_t start = 0;
    for (int value = 0; value < 3; ++value) {
        const std::size_t comma = text.find(',', start);
        if ((value < 2) != (comma != std::string::npos))
            return std::nullopt;
        const std::string item = Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.size() < 3 || item.size() > 4 || !(item.starts_with("0x") || item.starts_with("0X")))
            return std::nullopt;
        const std::string digits = item.substr(2);
        for (char c : digits) {
            if (!IsHex(c))
                return std::nullopt;
        }
        if (digits.size() == 1)
            signature += '0';
        for (char c : digits)
            signature += Lower(c);
        start = comma == std::string::npos ? text.size() : comma + 1;
    }
    return signature;
}

}  // namespace velmora
