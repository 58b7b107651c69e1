#include "fuses/BrickGuard.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuses/ClockSources.h"

namespace velmora {
namespace {

// The guard's lines for one byte's change, part by part: CKDIV8, SUT and a
// CKSEL change to an internal oscillator say nothing; a CKSEL change to a
// source the chip needs from the board names it; a part whose clock table is
// unknown is warned about as before; bits whose built-in name is not the
// part's own are judged by the part's own.
TEST(BrickGuard, ClockChangesWarnOnlyWhereTheChipNeedsSomethingFromTheBoard)
{
    const std::string crystal = "the clock source becomes a crystal or ceramic resonator on XTAL1 and XTAL2; the chip "
                                "will answer again only with that on the board.";
    const std::string before = "the clock source becomes ";
    const std::string board = "; the chip will answer again only with that on the board.";
    const std::string asBefore =
        " the clock setting changes; the chip will answer again only with that clock source on the board.";
    const std::string rstdisbl = " programmed: the reset pin becomes an I/O pin and serial programming ends; only "
                                 "high-voltage programming recovers the chip.";
    struct Row {
        const char* part;
        ByteMemory memory;
        std::uint8_t before, after;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        // ATmega328P, from its factory 0x62: 8 MHz internal RC, CKDIV8, SUT 10.
        {"m328p", kLfuseByte, 0x62, 0xE2, {}},  // CKDIV8 unprogrammed
        {"m328p", kLfuseByte, 0x62, 0x72, {}},  // SUT1..0 10 -> 11
        {"m328p", kLfuseByte, 0x62, 0x42, {}},  // SUT1..0 10 -> 00
        {"m328p", kLfuseByte, 0xFF, 0xE2, {}},  // back from the crystal to the internal RC
        {"m328p", kLfuseByte, 0x62, 0xFF, {"CKSEL3..0 0010 -> 1111: " + crystal}},
        {"m328p", kLfuseByte, 0x62, 0xF7, {"CKSEL3..0 0010 -> 0111: " + before +
                                           "a crystal on XTAL1 and XTAL2 (full-swing oscillator)" + board}},
        {"m328p", kLfuseByte, 0x62, 0xE4, {"CKSEL3..0 0010 -> 0100: " + before +
                                           "a 32.768 kHz watch crystal on XTAL1 and XTAL2" + board}},
        {"m328p", kLfuseByte, 0x62, 0x60, {"CKSEL3..0 0010 -> 0000: " + before +
                                           "an external clock signal on the clock input pin" + board}},
        {"m328p", kLfuseByte, 0x62, 0x61, {"CKSEL3..0 0010 -> 0001: a value the data sheet reserves; the chip may "
                                           "not run at all."}},
        {"m328p", kLfuseByte, 0x62, 0x63, {"CKSEL3..0 0010 -> 0011: the clock source becomes the internal 128 kHz "
                                           "oscillator; the chip then answers only to a programmer whose serial "
                                           "clock stays below a quarter of that (-B in the additional parameters), "
                                           "which ArduinoISP and some others cannot give."}},
        // ATmega8 (CKSEL 0001 internal 1 MHz at the factory).
        {"m8", kLfuseByte, 0xE1, 0xE4, {}},
        {"m8", kLfuseByte, 0xE1, 0xC1, {}},  // SUT
        {"m8", kLfuseByte, 0xE1, 0xE5, {"CKSEL3..0 0001 -> 0101: " + before +
                                        "an external resistor and capacitor on XTAL1" + board}},
        {"m8", kLfuseByte, 0xE1, 0xEF, {"CKSEL3..0 0001 -> 1111: " + crystal}},
        // Two CKSEL bits: ATtiny13 (9.6 MHz at the factory), ATtiny88; three: AT90S2333.
        {"t13", kLfuseByte, 0x6A, 0x69, {}},
        {"t13", kLfuseByte, 0x6A, 0x7A, {}},  // CKDIV8
        {"t13", kLfuseByte, 0x6A, 0x68, {"CKSEL1..0 10 -> 00: " + before +
                                         "an external clock signal on the clock input pin" + board}},
        {"t88", kLfuseByte, 0x6E, 0x6D, {"CKSEL1..0 10 -> 01: a value the data sheet reserves; the chip may not run "
                                         "at all."}},
        {"2333", kFuseByte, 0xDA, 0xDD, {"CKSEL2..0 010 -> 101: " + before +
                                         "a ceramic resonator on XTAL1 and XTAL2" + board}},
        // Unknown clock tables: the ATmega161's CKSEL and SUT as before.
        {"m161", kFuseByte, 0xFA, 0xFB, {"CKSEL0 unprogrammed:" + asBefore}},
        // ATmega103: SPIEN is bit 5, its built-in name SUT1.
        {"m103", kFuseByte, 0xDF, 0xFF, {"SPIEN (bit 5, shown as SUT1) unprogrammed: serial programming is disabled; "
                                         "only high-voltage programming recovers the chip."}},
        {"m103", kFuseByte, 0xFF, 0xDF, {}},
        // ATtiny2313: RSTDISBL is bit 0 of its high byte, DWEN bit 7, EESAVE bit 6.
        {"t2313", kHfuseByte, 0xDF, 0xDE, {"RSTDISBL (bit 0, shown as BODLEVEL0)" + rstdisbl}},
        {"t2313", kHfuseByte, 0xDF, 0x5F, {"DWEN (bit 7, shown as RSTDISBL) programmed: debugWIRE takes the reset "
                                           "pin; serial programming ends until debugWIRE is switched off."}},
        {"t2313", kHfuseByte, 0xDF, 0x9F, {}},
        {"t24", kHfuseByte, 0xDF, 0x5F, {"RSTDISBL" + rstdisbl}},
        // Lock bits and the other lock-outs stay as they were.
        {"m328p", kHfuseByte, 0xD9, 0x59, {"RSTDISBL" + rstdisbl}},
        {"m328p", kLockByte, 0xFF, 0xFE, {"LB1 programmed: memories can no longer be read or written until a chip "
                                          "erase."}},
        // A part without built-in names.
        {"t85", kLfuseByte, 0x62, 0x60, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.part) + " " + std::string(kByteMemoryNames[row.memory]) + " " +
                     std::to_string(row.before) + " -> " + std::to_string(row.after));
        EXPECT_EQ(RiskyBitChanges(row.part, row.memory, row.before, row.after), row.lines);
    }
}

TEST(BrickGuard, TheWarningNamesEachByteWithItsValues)
{
    std::array<std::uint8_t, kByteMemoryCount> before{0xFF, 0, 0, 0xFD, 0xD9, 0x62};
    std::array<std::uint8_t, kByteMemoryCount> after = before;
    after[kHfuseByte] = 0x59;
    after[kLfuseByte] = 0xE0;
    after[kEfuseByte] = 0xFC;  // brown-out level: not risky
    EXPECT_EQ(BrickWarningText("m328p", before, after),
              "Warning! This write can lock you out of the chip.\n"
              "\nhfuse 0xD9 -> 0x59:\n"
              "  RSTDISBL programmed: the reset pin becomes an I/O pin and serial programming ends; only "
              "high-voltage programming recovers the chip.\n"
              "\nlfuse 0x62 -> 0xE0:\n"
              "  CKSEL3..0 0010 -> 0000: the clock source becomes an external clock signal on the clock input pin; "
              "the chip will answer again only with that on the board.\n"
              "\nGo on and write these bytes anyway?");
    after = before;
    after[kLfuseByte] = 0xE2;
    EXPECT_EQ(BrickWarningText("m328p", before, after), "");
}

// Every table has a source for each of its values, and only the internal RC
// oscillator and its PLL are safe to select.
TEST(ClockSources, EveryKnownPartHasAWholeTable)
{
    for (const char* part : {"m328p", "m8", "t13", "t88", "2333", "t2313", "m2560", "m128rfa1"}) {
        const ClockTable* table = ClockTableForPart(part);
        ASSERT_NE(table, nullptr) << part;
        ASSERT_TRUE(table->width >= 2 && table->width <= 4) << part;
    }
    EXPECT_EQ(ClockTableForPart("m161"), nullptr);
    EXPECT_EQ(ClockTableForPart("m103"), nullptr);
    EXPECT_EQ(ClockTableForPart("M328P"), nullptr);
    EXPECT_TRUE(SafeToSelect(ClockSource::kInternalRc));
    EXPECT_TRUE(SafeToSelect(ClockSource::kInternalPll));
    EXPECT_FALSE(SafeToSelect(ClockSource::kInternal128k));
    EXPECT_FALSE(SafeToSelect(ClockSource::kReserved));
    EXPECT_FALSE(SafeToSelect(ClockSource::kCrystalOrResonator));
}

}  // namespace
}  // namespace velmora
