#include "app/Settings.h"

// Texts are 8-bit and stored as they are: no UTF-8 conversion.
#define SI_NO_CONVERSION
// Debian's header holds the library's template code behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "catalog/HexDigit.h"

namespace velmora {

struct SettingsFile::Ini {
    CSimpleIniA file{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
};

namespace {

// The library keeps leading and trailing blanks of a value only inside
// quotes, and it strips one pair of quotes when it reads a value back. A value
// that itself starts and ends with a quote therefore gets a second pair, so
// that every text reads back exactly as it was written.
std::string ProtectQuotes(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return '"' + value + '"';
    return value;
}

}  // namespace

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), ini_(std::make_unique<Ini>())
{
    ini_->file.SetQuotes(true);
    ini_->file.SetSpaces(false);
    // A missing or unreadable file simply has no keys: every read gives its
    // default. Only a regular file is read; a folder in its place would give
    // the library a nonsensical size.
    std::error_code error;
    if (std::filesystem::is_regular_file(path_, error))
        ini_->file.LoadFile(path_.c_str());
}

SettingsFile::~SettingsFile() = default;

bool ParseSettingsInteger(const std::string& text, int& value)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    int base = 10;
    if (pos < text.size() && text[pos] == '$') {
        base = 16;
        ++pos;
    } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (pos >= text.size())
        return false;
    long long result = 0;
    for (; pos < text.size(); ++pos) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0 || digit >= base)
            return false;
        result = result * base + digit;
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result < INT_MIN || result > INT_MAX)
        return false;
    value = static_cast<int>(result);
    return true;
}

int SettingsFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const
{
    const char* text = ini_->file.GetValue(section.c_str(), key.c_str(), nullptr);
    int value = defaultValue;
    if (text == nullptr || !ParseSettingsInteger(text, value))
        return defaultValue;
    return value;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const
{
    const char* text = ini_->file.GetValue(section.c_str(), key.c_str(), nullptr);
    return text == nullptr ? defaultValue : std::string(text);
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    if (ini_->file.SetValue(section.c_str(), key.c_str(), ProtectQuotes(value).c_str()) < 0)
        return false;
    // The library's own file saving ignores failed writes, so a full disk
    // would pass for a saved file: write the text here and check every step.
    std::string text;
    if (ini_->file.Save(text) < 0)
        return false;
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace velmora
