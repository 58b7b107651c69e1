#pragma once

#include <filesystem>

#include "tests/board/Atmega328p.h"

namespace velmora::board {

// The ISP board's chip kept in its folder between sessions and board
// starts, as a real chip keeps it without power: flash.bin and eeprom.bin
// (raw), fuses.txt ("lfuse 0x62" lines for lfuse, hfuse, efuse and lock).
// A file that is missing gives the factory's content.
class ChipFiles {
public:
    explicit ChipFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The kept chip; throws when a file is there but not of this chip.
    [[nodiscard]] Atmega328p::State Load() const;
    // Each file is replaced whole or not at all. Throws when one cannot be written.
    void Save(const Atmega328p::State& state) const;
    // Back to a factory-fresh chip (--fresh).
    void Forget() const;

private:
    std::filesystem::path folder_;
};

}  // namespace velmora::board
