#pragma once

#include <memory>
#include <string>

namespace velmora {

// The settings file: an INI file whose keys are read with defaults and
// written one at a time. Every write goes to disk at once and changes only
// the line of its key (or adds one): the other keys, sections, comments,
// spacing, quotes and line ends of the file stay byte for byte (see
// app/IniEditor.h for the rules). A text reads back exactly as written (up
// to a NUL, which no text holds); one with line breaks is saved as one
// multi-line value, so no line of it can be read as another key or section.
class SettingsFile {
public:
    explicit SettingsFile(std::string path);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    [[nodiscard]] const std::string& Path() const { return path_; }

    // A missing key, or an integer key whose text is not a number, gives the default.
    [[nodiscard]] int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    [[nodiscard]] std::string ReadString(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const;

    // False when the file could not be written; the file is then as it was
    // before. The new text replaces the old file (or a symbolic link's
    // target) only once it is complete on the disk.
    [[nodiscard]] bool WriteInteger(const std::string& section, const std::string& key, int value);
    [[nodiscard]] bool WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    struct Ini;
    std::string path_;
    std::unique_ptr<Ini> ini_;
};

// Parses a whole text as a 32-bit integer: optional sign, decimal digits, or
// hex digits after "$", "0x" or "0X". Anything else is not a number.
[[nodiscard]] bool ParseSettingsInteger(const std::string& text, int& value);

}  // namespace velmora
