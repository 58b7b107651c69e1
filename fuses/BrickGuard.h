#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuses/ByteMemory.h"

namespace velmora {

// The lock and fuse changes that can leave the chip unreachable for the
// programmer: reset turned into an I/O pin, serial programming switched off,
// debugWIRE on the reset pin, a clock source the chip then needs from the
// board, a lock bit programmed. The bits are found by their names in the
// part's built-in bit-name table, so a part without names is never warned
// about.
//
// CKDIV8 and SUT change the speed and the start-up time, never the source:
// on a part whose clock table Velmora knows (fuses/ClockSources) they ask
// nothing of their own, and a CKSEL change warns only when the new value
// selects an external clock, a crystal, a resonator or an RC network (named
// in the warning), the 128 kHz oscillator (too slow for the serial clock of
// many programmers) or a reserved value. On a part whose clock table
// Velmora does not know, every CKSEL, SUT and CKDIV8 change warns, as it
// cannot tell.

// One line per risky change between the two values of a byte memory of the
// part, in plain words; none when nothing risky changes.
[[nodiscard]] std::vector<std::string> RiskyBitChanges(const std::string& partId, ByteMemory memory,
                                                       std::uint8_t before, std::uint8_t after);

// The warning for a whole write: every changed byte with a risky change,
// its old and new value in hex and its lines, and the question whether to
// go on. Empty when no byte has a risky change.
[[nodiscard]] std::string BrickWarningText(const std::string& partId,
                                           const std::array<std::uint8_t, kByteMemoryCount>& before,
                                           const std::array<std::uint8_t, kByteMemoryCount>& after);

}  // namespace velmora
