#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ConfigTables.h"

namespace velmora::sim {

// The fuse and lock memories the command works on, by the name a setting's
// bits live in ("fuse5", "lock", "lockbits"): read gives the memory's bytes
// (nothing when the part has no such memory), write stores them, factory is
// the value a new chip has in that memory (nothing when unknown).
struct ConfigMemories {
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view)> read;
    std::function<void(std::string_view, const std::vector<std::uint8_t>&)> write;
    std::function<std::optional<std::uint32_t>(std::string_view)> factory;
};

// Where the command writes: its listing to `out` (the tool's standard
// output), warnings and errors to `err` with the dialect's prefixes.
struct ConfigOutput {
    std::ostream& out;
    std::ostream& err;
    std::string_view warningPrefix;  // "Warning: "
    std::string_view errorPrefix;    // "Error: "
};

// A fuse or lock memory's bytes as one number, lowest byte first as the
// chip keeps them: the lock key 5C C5 C5 5C is 0x5cc5c55c.
[[nodiscard]] std::uint32_t MemoryValue(const std::vector<std::uint8_t>& bytes);

// avrdude's terminal command `config` with its words after "config":
// `config` shows every setting, `-v` with its description, `-f` under the
// headers of the fuse and lock memories, `-a` every value each setting can
// take; NAME shows the settings whose names begin with NAME or match it as a
// wildcard, NAME= every value of one, NAME=VALUE (a number or a value's name
// or its beginning) changes it at once. The texts and layout are avrdude's.
// Returns false where avrdude's command fails. `partDesc` names the part in
// messages.
[[nodiscard]] bool RunConfigCommand(std::span<const ConfigItem> items,
                                    const std::vector<std::string>& words,
                                    std::string_view partDesc, const ConfigMemories& memories,
                                    const ConfigOutput& output);

}  // namespace velmora::sim
