#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velmora::board {

// A firmware waiting for a flag: the loop avr-gcc makes of
// `while (!(REG & _BV(BIT)));` (or of `while (REG & _BV(BIT));`). A pass
// reads the register, tests the one bit and jumps back; it writes nothing
// but the working register it reads into, and none of the status flags.
// So while nothing outside the program changes the register, every pass
// does what the one before did, and the simulation may count the passes up
// to the next such change without running them.
//
// The three forms, each jumping back to its first instruction:
//   lds Rd, ADDR   ; sbrs/sbrc Rd, BIT ; rjmp   (5 cycles a pass)
//   in  Rd, PORT   ; sbrs/sbrc Rd, BIT ; rjmp   (4 cycles)
//   sbis/sbic PORT, BIT                ; rjmp   (3 cycles)
struct FlagWait {
    std::uint16_t address = 0;  // the register in the data space (an I/O port p is at 0x20 + p)
    std::uint8_t bit = 0;
    bool leavesWhenSet = true;  // sbrs/sbis: leaves once the bit is 1; sbrc/sbic: once it is 0
    std::uint8_t cyclesPerPass = 0;
    // The working register each pass loads the flag's register into (lds,
    // in), or kNoRegister (sbis, sbic test the port itself).
    std::uint8_t loadsInto = kNoRegister;

    static constexpr std::uint8_t kNoRegister = 0xFF;

    friend bool operator==(const FlagWait&, const FlagWait&) = default;
};

// The flag wait whose first instruction is at byte address `pc` of `flash`,
// or nothing when the code there is anything else.
[[nodiscard]] std::optional<FlagWait> FlagWaitAt(std::span<const std::uint8_t> flash, std::uint32_t pc);

}  // namespace velmora::board
