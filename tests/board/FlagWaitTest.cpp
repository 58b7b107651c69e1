// The flag waits the board's MCU counts through without simulating them:
// the loops of Debian's two boot loaders (the bytes are theirs, from
// avr-objdump of the HEX files), and loops of the same shape that must not
// be taken for one.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/board/FlagWait.h"

namespace velmora::board {
namespace {

struct Case {
    std::string name;
    std::vector<std::uint8_t> code;
    std::optional<FlagWait> expected;
};

FlagWait Wait(std::uint16_t address, std::uint8_t bit, bool leavesWhenSet, std::uint8_t cycles,
              std::uint8_t loadsInto = FlagWait::kNoRegister)
{
    return FlagWait{address, bit, leavesWhenSet, cycles, loadsInto};
}

TEST(FlagWait, FindsTheLoadersWaitsAndNothingElse)
{
    const std::vector<Case> cases = {
        // Optiboot 0x7FBA getch: lds r24, UCSR0A; sbrs r24, RXC0; rjmp .-8
        {"Optiboot waits for a byte", {0x80, 0x91, 0xC0, 0x00, 0x87, 0xFF, 0xFC, 0xCF}, Wait(0xC0, 7, true, 5, 24)},
        // Optiboot 0x7FAC putch: lds r25, UCSR0A; sbrs r25, UDRE0; rjmp .-8
        {"Optiboot waits for room to send", {0x90, 0x91, 0xC0, 0x00, 0x95, 0xFF, 0xFC, 0xCF}, Wait(0xC0, 5, true, 5, 25)},
        // Optiboot 0x7E46 flash_led: sbis TIFR1, TOV1; rjmp .-4
        {"Optiboot waits for its LED timer", {0xB0, 0x9B, 0xFE, 0xCF}, Wait(0x36, 0, true, 3)},
        // ATmegaBOOT 0x7BCE: sbic EECR, EEPE; rjmp .-4
        {"ATmegaBOOT waits for an EEPROM write", {0xF9, 0x99, 0xFE, 0xCF}, Wait(0x3F, 1, false, 3)},
        // in r24, TIFR1; sbrc r24, TOV1; rjmp .-6
        {"in, sbrc, rjmp", {0x86, 0xB3, 0x80, 0xFD, 0xFD, 0xCF}, Wait(0x36, 0, false, 4, 24)},
        // ATmegaBOOT 0x78EA getch counts its passes to time out: the bit
        // test jumps forward out of the loop and the counting follows.
        {"a wait that counts", {0x80, 0x91, 0xC0, 0x00, 0x87, 0xFD, 0x13, 0xC0, 0x8F, 0xEF}, std::nullopt},
        // The bit tested is not of the register read.
        {"another register tested", {0x80, 0x91, 0xC0, 0x00, 0x97, 0xFF, 0xFC, 0xCF}, std::nullopt},
        // sts, not lds: the loop writes.
        {"a store", {0x80, 0x93, 0xC0, 0x00, 0x87, 0xFF, 0xFC, 0xCF}, std::nullopt},
        // The jump goes one instruction further back.
        {"a jump elsewhere", {0x80, 0x91, 0xC0, 0x00, 0x87, 0xFF, 0xFB, 0xCF}, std::nullopt},
        // sbi, not sbis.
        {"a bit set", {0xB0, 0x9A, 0xFE, 0xCF}, std::nullopt},
        // The Flash ends before the jump back.
        {"cut short by the end of the Flash", {0x80, 0x91, 0xC0, 0x00, 0x87, 0xFF}, std::nullopt},
    };
    constexpr std::uint32_t kStart = 0x10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The code at an address of its own, with erased Flash before it.
        std::vector<std::uint8_t> flash(kStart + c.code.size(), 0xFF);
        std::copy(c.code.begin(), c.code.end(), flash.begin() + kStart);
        EXPECT_EQ(FlagWaitAt(flash, kStart), c.expected);
    }
}

}  // namespace
}  // namespace velmora::board
