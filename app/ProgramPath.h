#pragma once

#include <string>

// FolderOf, which the program's folder is taken with, is the floor's.
#include "base/PathParts.h"

namespace velmora {

// The running executable's full path, read from /proc/self/exe (links
// resolved), or empty when it cannot be read.
[[nodiscard]] std::string ExecutablePath();

// The settings file lies next to the executable: its path with the extension
// replaced by ".ini", or ".ini" appended when the name has none.
[[nodiscard]] std::string SettingsPathFor(const std::string& executablePath);

// Whether `folder` is the program folder the launcher of an installed
// Velmora gives each user: "velmora" in the user's data folder, which is
// $XDG_DATA_HOME when that is an absolute path and ~/.local/share otherwise
// (the two texts as the environment holds them, null when unset).
[[nodiscard]] bool IsPerUserProgramFolder(const std::string& folder, const char* xdgDataHome, const char* home);

}  // namespace velmora
