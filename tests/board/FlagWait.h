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

// A flag wait that counts its passes to give up after a while: the loop
// avr-gcc makes of ATmegaBOOT's
// `while (!(UCSR0A & _BV(RXC0))) if (++count > MAX_TIME_COUNT) app_start();`
// with a 32-bit count:
//   lds Rd, ADDR ; sbrc Rd, BIT ; rjmp out      (the flag leaves the loop)
//   ldi Rt, 0xFF ; sub C0, Rt ; sbc C1, Rt ; sbc C2, Rt ; sbc C3, Rt
//   ldi Rt, L0 ; cp C0, Rt ; ldi Rt, L1 ; cpc C1, Rt ; ldi Rt, L2 ; cpc C2, Rt
//   cpc C3, Rz ; brcs back                      (18 cycles a pass)
// A pass adds 1 to the count C3:C2:C1:C0 and goes on while the count is
// below Rz:L2:L1:L0. Besides the count it leaves Rd, Rt and the status
// flags, and each pass sets all three before it reads them: so the passes
// up to a timed event may be counted, the count advanced, and the last one
// run to set the rest.
struct CountingWait {
    FlagWait flag;  // leavesWhenSet as the rjmp out says; cyclesPerPass of the whole pass
    std::uint8_t scratch = 0;  // Rt
    std::uint8_t count[4] = {};  // C0 (lowest byte) .. C3
    std::uint8_t limitLow[3] = {};  // L0 .. L2
    std::uint8_t limitHigh = 0;  // Rz: the register holding the count's highest limit byte

    friend bool operator==(const CountingWait&, const CountingWait&) = default;
};

[[nodiscard]] std::optional<CountingWait> CountingWaitAt(std::span<const std::uint8_t> flash, std::uint32_t pc);

// avr-libc's busy delay (_delay_ms, _delay_us) of a count in 2 to 4 bytes:
//   subi C0, 1 ; sbci C1, 0 [; sbci C2, 0 [; sbci C3, 0]] ; brne back
// A pass takes 1 from the count and goes on while it is not 0; it reads
// nothing else, and the status flags it leaves it sets before reading
// them. ATmegaBOOT blinks its LED with it at its start.
struct DelayLoop {
    std::uint8_t count[4] = {};  // C0 (lowest byte) .. C3
    std::uint8_t bytes = 0;
    std::uint8_t cyclesPerPass = 0;

    friend bool operator==(const DelayLoop&, const DelayLoop&) = default;
};

[[nodiscard]] std::optional<DelayLoop> DelayLoopAt(std::span<const std::uint8_t> flash, std::uint32_t pc);

}  // namespace velmora::board
