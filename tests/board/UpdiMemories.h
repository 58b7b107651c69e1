#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/board/UpdiParts.h"

namespace velmora::board {

// The parts of the data space the UPDI reaches.
enum class Region { Other, Nvmctrl, SigRow, Fuses, Lock, UserRow, Eeprom, Flash };

// Which region `address` falls in, and its offset there.
[[nodiscard]] Region RegionAt(const UpdiPart& part, std::uint32_t address, std::uint32_t& offset);

// The nonvolatile memories of one simulated chip. They live in the board's
// folder, one file each (flash.bin, eeprom.bin, userrow.bin, fuses.bin,
// lock.bin) beside a file naming the part, so the chip keeps what was
// written from one board start to the next.
class UpdiMemories {
public:
    // A chip as it leaves the factory: Flash, EEPROM and user row erased,
    // the factory fuses, not locked.
    explicit UpdiMemories(const UpdiPart& part);

    // The chip kept in `folder`, or a factory-fresh one where the folder
    // holds none. Throws, naming the fault, when the folder holds another
    // part or a file of the wrong size.
    [[nodiscard]] static UpdiMemories Load(const UpdiPart& part, const std::filesystem::path& folder);
    // Writes every memory (each to a temporary file, then renamed over the
    // old one, so a board stopped half-way leaves whole files).
    void Save(const std::filesystem::path& folder) const;
    // Removes what Save writes.
    static void Forget(const std::filesystem::path& folder);

    [[nodiscard]] const UpdiPart& Part() const { return *part_; }
    [[nodiscard]] std::vector<std::uint8_t>& Of(Region region);
    [[nodiscard]] const std::vector<std::uint8_t>& Of(Region region) const;

    // The lock bits (or key) hold anything but the "no lock" value.
    [[nodiscard]] bool LockSet() const;
    // EESAVE in SYSCFG0.
    [[nodiscard]] bool EepromSave() const;

    // Flash and EEPROM back to 0xFF (the EEPROM only where keepEeprom is false).
    void EraseFlashAndEeprom(bool keepEeprom);
    void ClearLock();

private:
    const UpdiPart* part_;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> eeprom_;
    std::vector<std::uint8_t> userRow_;
    std::vector<std::uint8_t> fuses_;
    std::vector<std::uint8_t> lock_;
    std::vector<std::uint8_t> sigRow_;
    std::vector<std::uint8_t> none_;
};

}  // namespace velmora::board
