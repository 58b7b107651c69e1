#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::sim {

// One value a setting can take: its number, avrdude's name for it and its
// description.
struct ConfigValue {
    std::uint32_t value;
    std::string_view label;
    std::string_view comment;
};

// One setting of a part's fuses or lock, as avrdude's terminal command
// `config` knows it.
struct ConfigItem {
    std::string_view name;                // "rstpincfg"
    std::span<const ConfigValue> values;  // empty: any number the mask holds
    // The memory as `config` names it ("syscfg0", "lock", "lockbits") and,
    // when that is another name of a fuse, the fuse's own name ("fuse5").
    std::string_view memory;
    std::string_view fuse;
    std::uint32_t mask;
    std::uint32_t factory;                // the setting's value on a new chip
    std::string_view comment;             // "reset pin configuration"
};

// The settings of the part of that description ("ATtiny1614", avrdude finds
// them by the part's desc too), in avrdude's order; empty for a part whose
// settings the stand-in does not know.
[[nodiscard]] std::span<const ConfigItem> ConfigItemsOf(std::string_view partDesc);

}  // namespace velmora::sim
