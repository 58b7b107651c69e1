#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/PartMemoryInfo.h"
#include "sim/DeviceCatalog.h"
#include "sim/ModernChips.h"
#include "sim/PartMemories.h"

namespace velmora::sim {

// The chip's memories outlive one run in this file of the current directory,
// so that a write followed by a read gives back what was written.
inline constexpr const char* kChipStateFile = "avrdude-sim.chip";

// The contents of the chip on the board, one byte vector per catalog memory
// the chip's own part has (empty for the others), and for a part of today's
// layout its fuse area, fuse N at byte N.
class ChipImage {
public:
    ChipImage() = default;

    // A chip as it leaves the factory.
    [[nodiscard]] static ChipImage Fresh(const PartEntry& chip);

    // The text kept in the state file, and back. Deserialize gives nothing
    // (and says why in `problem`) for a text of another chip or a damaged
    // one; memories the text lacks come fresh from the factory.
    [[nodiscard]] std::string Serialize() const;
    [[nodiscard]] static std::optional<ChipImage> Deserialize(std::string_view text,
                                                              const PartEntry& chip,
                                                              std::string& problem);

    [[nodiscard]] const std::string& ChipId() const { return chipId_; }
    [[nodiscard]] std::vector<std::uint8_t>& Memory(int index) { return memories_[index]; }
    [[nodiscard]] const std::vector<std::uint8_t>& Memory(int index) const
    {
        return memories_[index];
    }
    [[nodiscard]] const std::vector<std::uint8_t>& FuseArea() const { return fuses_; }

    // The bytes of a memory as the tool resolved it; fewer than its size (or
    // none) where the chip has less of it.
    [[nodiscard]] std::span<std::uint8_t> Bytes(const MemoryRef& memory);
    [[nodiscard]] std::span<const std::uint8_t> Bytes(const MemoryRef& memory) const;

    // True while the chip's fuses hold the field (ModernChips.h).
    [[nodiscard]] bool Holds(const FuseField& field) const;

    // A chip erase: Flash and EEPROM to 0xFF and the lock bits cleared. On a
    // chip of today's layout the lock goes back to its unlocked value and the
    // EEPROM stays while EESAVE is set, as its data sheet says, `unlocking` a
    // locked chip or not (ModernChips.h); the fuses stay.
    void Erase(bool unlocking = false);

private:
    std::string chipId_;
    std::array<std::vector<std::uint8_t>, kMemoryCount> memories_;
    std::vector<std::uint8_t> fuses_;
};

// The saved chip if the file holds this chip, else a fresh one; a damaged
// file is reported in `warnings` and replaced by a fresh chip.
[[nodiscard]] ChipImage LoadChipImage(const std::filesystem::path& file, const PartEntry& chip,
                                      std::vector<std::string>& warnings);
// Writes the state file through a temporary file, so that a run that is
// killed midway leaves the old state whole.
[[nodiscard]] bool SaveChipImage(const std::filesystem::path& file, const ChipImage& image,
                                 std::string& error);

}  // namespace velmora::sim
