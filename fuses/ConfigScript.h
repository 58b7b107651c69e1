#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What avrdude (7.2 and later) says of a part's fuse and lock settings when
// asked `-T "config -a -v -v"`: per fuse or lock memory the settings (a
// group of bits with a name), and per setting its values with their numbers,
// names and descriptions. Read from the tool's own output at run time, so
// Velmora carries no tables of its own for them.

struct ConfigValue {
    std::uint32_t number = 0;  // the setting's value, shifted down: bodlevel 2
    std::string label;         // "bod_2v6"
    std::string description;   // "brownout detection at 2.6 V" (empty in a less verbose answer)
};

struct ConfigSetting {
    std::string name;          // "bodlevel"
    std::string description;   // "brownout detection level"
    std::uint32_t mask = 0;    // the setting's bits in the memory's value: 0xe0
    int shift = 0;             // the lowest of them: 5
    // The values that have names; none for a setting that takes any number
    // (avrdude's "arbitrary": a boot section size in pages).
    std::vector<ConfigValue> values;

    [[nodiscard]] std::uint32_t ValueIn(std::uint32_t memoryValue) const { return (memoryValue & mask) >> shift; }
    [[nodiscard]] std::uint32_t Largest() const { return mask >> shift; }
    // The value of that number; null for one without a name (a reserved value).
    [[nodiscard]] const ConfigValue* Value(std::uint32_t number) const;
};

// One "# Fuse bodcfg/fuse1 value ..." or "# Lock bits lock value ..." block.
struct ConfigMemory {
    std::vector<std::string> names;  // "bodcfg", "fuse1": the tool's name first
    bool lock = false;
    std::vector<ConfigSetting> settings;
};

struct ConfigScript {
    std::vector<ConfigMemory> memories;

    [[nodiscard]] bool Empty() const { return memories.empty(); }
    // The block that bears one of these names; null when none does.
    [[nodiscard]] const ConfigMemory* Find(const std::vector<std::string>& names) const;
};

// The output is read line by line; every line that is not part of a block
// (the tool's banner, its warnings, a usage text) is passed over, and so is a
// value line that does not parse, a value that does not fit its setting's
// mask and a setting without a name. Nothing is matched by a label: a
// value's number, its setting's mask and its memory's names are what count.
// At most kMaxScriptBytes of the text are read.
[[nodiscard]] ConfigScript ParseConfigScript(std::string_view text);

inline constexpr std::size_t kMaxScriptBytes = 1 << 20;

}  // namespace velmora
