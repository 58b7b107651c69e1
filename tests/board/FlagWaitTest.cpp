// The flag waits the board's MCU counts through without simulating them:
// the loops of Debian's two boot loaders (the bytes are theirs, from
// avr-objdump of the HEX files), and loops of the same shape that must not
// be taken for one.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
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

// ATmegaBOOT 0x78EA getch: lds r24, UCSR0A; sbrc r24, RXC0; rjmp .+38;
// ldi r24, 0xFF; sub r12, r24; sbc r13..r15, r24; ldi r24, 0x41; cp r12, r24;
// ldi r24, 0x42; cpc r13, r24; ldi r24, 0x0F; cpc r14, r24; cpc r15, r1;
// brcs .-34
const std::vector<std::uint8_t> kAtmegaBootGetch = {
    0x80, 0x91, 0xC0, 0x00, 0x87, 0xFD, 0x13, 0xC0, 0x8F, 0xEF, 0xC8, 0x1A, 0xD8, 0x0A, 0xE8, 0x0A, 0xF8,
    0x0A, 0x81, 0xE4, 0xC8, 0x16, 0x82, 0xE4, 0xD8, 0x06, 0x8F, 0xE0, 0xE8, 0x06, 0xF1, 0x04, 0x78, 0xF3};

struct CountingCase {
    std::string name;
    std::size_t at;  // the byte changed in ATmegaBOOT's loop
    std::uint8_t value;
    bool found;
};

TEST(FlagWait, FindsTheWaitThatCountsItsPassesAndNothingLikeIt)
{
    const std::vector<CountingCase> cases = {
        {"ATmegaBOOT's wait for a byte", 0, 0x80, true},
        // sbrs for sbrc: the loop goes on once the byte is there.
        {"the bit tested the other way", 5, 0xFF, true},
        // sts for lds: the loop writes the status register.
        {"a store", 1, 0x93, false},
        // sub r12, r25 where r24 holds 0xFF.
        {"the count added from another register", 10, 0xC9, false},
        // adc in place of the last sbc: not a count of one a pass.
        {"another carry", 17, 0x1E, false},
        // ldi r24, 0x42 for 0x41: the limit differs, still a count.
        {"another limit", 18, 0x82, true},
        // cp r13, r24 for cp r12: not the count's lowest byte.
        {"the limit compared with another byte", 20, 0xD8, false},
        // brcs .-36: one instruction further back.
        {"a branch elsewhere", 32, 0x70, false},
        // brcc: leaves while the count is below the limit.
        {"the branch inverted", 33, 0xF7, false},
    };
    constexpr std::uint32_t kStart = 0x10;
    for (const CountingCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> flash(kStart + kAtmegaBootGetch.size(), 0xFF);
        std::copy(kAtmegaBootGetch.begin(), kAtmegaBootGetch.end(), flash.begin() + kStart);
        flash[kStart + c.at] = c.value;
        const std::optional<CountingWait> wait = CountingWaitAt(flash, kStart);
        ASSERT_EQ(wait.has_value(), c.found);
        EXPECT_FALSE(FlagWaitAt(flash, kStart).has_value());
        if (!wait)
            continue;
        EXPECT_EQ(wait->flag.address, 0xC0);
        EXPECT_EQ(wait->flag.bit, 7);
        EXPECT_EQ(wait->flag.leavesWhenSet, c.at != 5);
        EXPECT_EQ(wait->flag.loadsInto, 24);
        EXPECT_EQ(wait->flag.cyclesPerPass, 18);
        EXPECT_EQ(wait->scratch, 24);
        EXPECT_EQ(std::vector<std::uint8_t>(std::begin(wait->count), std::end(wait->count)),
                  (std::vector<std::uint8_t>{12, 13, 14, 15}));
        EXPECT_EQ(std::vector<std::uint8_t>(std::begin(wait->limitLow), std::end(wait->limitLow)),
                  (std::vector<std::uint8_t>{c.at == 18 ? std::uint8_t{0x42} : std::uint8_t{0x41}, 0x42, 0x0F}));
        EXPECT_EQ(wait->limitHigh, 1);
    }
}

struct DelayCase {
    std::string name;
    std::vector<std::uint8_t> code;
    std::optional<DelayLoop> expected;
};

DelayLoop Delay(std::vector<std::uint8_t> count)
{
    DelayLoop loop;
    std::copy(count.begin(), count.end(), loop.count);
    loop.bytes = static_cast<std::uint8_t>(count.size());
    loop.cyclesPerPass = static_cast<std::uint8_t>(count.size() + 2);
    return loop;
}

TEST(FlagWait, FindsAvrLibcsDelayLoopsAndNothingLikeThem)
{
    const std::vector<DelayCase> cases = {
        // ATmegaBOOT 0x79EE flash_led: subi r18, 1; sbci r19, 0; sbci r25, 0; brne .-8
        {"ATmegaBOOT's LED delay", {0x21, 0x50, 0x30, 0x40, 0x90, 0x40, 0xE1, 0xF7}, Delay({18, 19, 25})},
        // subi r24, 1; sbci r25, 0; brne .-6
        {"a count of two bytes", {0x81, 0x50, 0x90, 0x40, 0xE9, 0xF7}, Delay({24, 25})},
        // subi r18, 2: two a pass.
        {"another step", {0x22, 0x50, 0x30, 0x40, 0x90, 0x40, 0xE1, 0xF7}, std::nullopt},
        // sbci r19, 1 in the middle.
        {"another borrow", {0x21, 0x50, 0x31, 0x40, 0x90, 0x40, 0xE1, 0xF7}, std::nullopt},
        // sbci r18, 0: the same byte twice.
        {"a byte counted twice", {0x21, 0x50, 0x20, 0x40, 0xE9, 0xF7}, std::nullopt},
        // breq for brne.
        {"the branch inverted", {0x21, 0x50, 0x30, 0x40, 0x90, 0x40, 0xE1, 0xF3}, std::nullopt},
        // brne .-10: one instruction further back.
        {"a branch elsewhere", {0x21, 0x50, 0x30, 0x40, 0x90, 0x40, 0xD9, 0xF7}, std::nullopt},
        // subi r24, 1; brne .-4: one byte is a count avr-libc does with dec.
        {"a count of one byte", {0x81, 0x50, 0xF1, 0xF7}, std::nullopt},
    };
    constexpr std::uint32_t kStart = 0x10;
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> flash(kStart + c.code.size(), 0xFF);
        std::copy(c.code.begin(), c.code.end(), flash.begin() + kStart);
        EXPECT_EQ(DelayLoopAt(flash, kStart), c.expected);
    }
}

}  // namespace
}  // namespace velmora::board
