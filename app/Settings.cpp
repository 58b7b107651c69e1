#include "app/Settings.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/IniEditor.h"
#include "base/AtomicReplace.h"
#include "base/HexDigits.h"

namespace velmora {

struct SettingsFile::Ini {
    IniEditor editor;
};

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), ini_(std::make_unique<Ini>())
{
    // A missing or unreadable file simply has no keys: every read gives its
    // default. Only a regular file is read: a folder or a device in its place
    // holds no settings.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error))
        return;
    std::ifstream in(path_, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return;
    ini_->editor = IniEditor(std::move(text));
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
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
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
    const std::optional<std::string> text = ini_->editor.Value(section, key);
    int value = defaultValue;
    if (!text || !ParseSettingsInteger(*text, value))
        return defaultValue;
    return value;
}

std::string SettingsFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) const
{
    return ini_->editor.Value(section, key).value_or(defaultValue);
}

bool SettingsFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool SettingsFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // Kept as it was on the disk when the write fails, so that the next write
    // does not carry this one with it.
    IniEditor changed = ini_->editor;
    if (!changed.SetValue(section, key, value))
        return false;
    if (!ReplaceFileAtomically(path_, changed.Text()))
        return false;
    ini_->editor = std::move(changed);
    return true;
}

}  // namespace velmora
