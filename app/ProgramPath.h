#pragma once

#include <string>

namespace velmora {

// The running executable's full path, read from /proc/self/exe (links
// resolved), or empty when it cannot be read.
[[nodiscard]] std::string ExecutablePath();

// The folder part of a path, ending in "/"; "./" for a bare file name.
[[nodiscard]] std::string FolderOf(const std::string& path);

// The settings file lies next to the executable: its path with the extension
// replaced by ".ini", or ".ini" appended when the name has none.
[[nodiscard]] std::string SettingsPathFor(const std::string& executablePath);

}  // namespace velmora
