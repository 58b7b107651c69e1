#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velmora::sim {

// How a chip of today's layout shuts its programmer out.
enum class LockKind {
    // UPDI: the lock byte or four-byte key has one unlocked value; any other
    // locks the chip, and only a chip erase (which restores that value) opens
    // it again.
    Key,
    // TPI: lock bits as the classic parts have them, programmed (to 0) by a
    // write and set back only by a chip erase; LB 10 stops further
    // programming, LB 00 also stops reading.
    TpiBits,
};

// A bit field of a fuse: (fuse & mask) == value. `fuse` is the fuse number
// (a two-byte fuse is read lowest byte first), -1 for the configuration byte
// ("fuse") of a TPI part.
struct FuseField {
    int fuse;
    std::uint16_t mask;
    std::uint16_t value;
};

// What the stand-in knows of a chip of today's layout beyond its catalog
// entry. Where each fact comes from is noted at the table (ModernChips.cpp).
struct ModernChip {
    std::string_view id;
    // The fuse area by fuse number as a new chip has it ("-U fuses" reads it
    // whole), 0xFF where the part has no fuse of that number; empty for a TPI
    // part, whose configuration byte is the classic "fuse".
    std::span<const std::uint8_t> fuses;
    // The lock of a new chip, which is also its unlocked value.
    std::span<const std::uint8_t> unlocked;
    LockKind lock;
    // The programming pin works while this field holds; any other value makes
    // it a port pin or a reset and the chip stops answering its programmer
    // (only a 12 V pulse, which no programmer here gives, brings it back).
    // Nothing: the pin is the programmer's alone.
    std::optional<FuseField> pinWorksWhile;
    // While this field holds the chip never answers its programmer again.
    std::optional<FuseField> lostWhen;
    // The EEPROM outlives a chip erase while this field holds (EESAVE),
    // unless the erase is the one that opens a locked chip and the family
    // erases it then anyway.
    std::optional<FuseField> eepromSavedWhile;
    bool unlockingEraseClearsEeprom = false;
};


// The chip of that catalog id, or null for a part the table does not know.
[[nodiscard]] const ModernChip* FindModernChip(std::string_view partId);

}  // namespace velmora::sim
