#pragma once

#include <optional>
#include <string>

namespace velmora {

// A small text result file read whole, as the hidden memo loads it: its lines,
// each ended by a line break. Nothing when the file cannot be opened.
[[nodiscard]] std::optional<std::string> LoadTextFile(const std::string& name);

// The message shown when such a file cannot be opened.
[[nodiscard]] std::string CannotOpenFileMessage(const std::string& name);

}  // namespace velmora
