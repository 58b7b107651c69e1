#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuses/ByteMemory.h"

namespace velmora {

// The lock and fuse changes that can leave the chip unreachable for the
// programmer: reset turned into an I/O pin, serial programming switched off,
// debugWIRE on the reset pin, another clock source, a lock bit programmed.
// The bits are found by their names in the selected part's bit-name table
// (PartBitNames), so a part without names is never warned about.

// One line per risky bit that changes between the two values of a byte
// memory, in plain words; none when nothing risky changes.
[[nodiscard]] std::vector<std::string> RiskyBitChanges(ByteMemory memory, std::uint8_t before, std::uint8_t after);

// The warning for a whole write: every changed byte with a risky change,
// its old and new value in hex and the lines of its bits, and the question
// whether to go on. Empty when no byte has a risky change.
[[nodiscard]] std::string BrickWarningText(const std::array<std::uint8_t, kByteMemoryCount>& before,
                                           const std::array<std::uint8_t, kByteMemoryCount>& after);

}  // namespace velmora
