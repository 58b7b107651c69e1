// Where the ISP board's chip starts its program after a reset, by BOOTRST
// and BOOTSZ1..0 of the high fuse (chapter 27, Boot Size Configuration of
// the ATmega328P), and whether its reset pin resets (RSTDISBL). Only the
// 1024-word boot section is also run with avrdude (IspBoardTest).

#include <gtest/gtest.h>

#include "tests/board/Atmega328p.h"

namespace velmora::board {
namespace {

struct ResetCase {
    std::uint8_t highFuse;
    std::uint32_t resetAddress;  // a byte address
    bool pinResets;
};

class Atmega328pResetTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(Atmega328pResetTest, StartsWhereTheHighFuseSays)
{
    Atmega328p::State state;
    state.highFuse = GetParam().highFuse;
    const Atmega328p chip(state);  // powered up: the fuses are latched
    EXPECT_EQ(chip.ResetAddress(), GetParam().resetAddress);
    EXPECT_EQ(chip.ResetPinResets(), GetParam().pinResets);
}

INSTANTIATE_TEST_SUITE_P(HighFuse, Atmega328pResetTest,
                         ::testing::Values(ResetCase{0xD9, 0x0000, true},   // factory: BOOTRST unprogrammed
                                           ResetCase{0xDE, 0x7E00, true},   // 256 words (an Uno's)
                                           ResetCase{0xDC, 0x7C00, true},   // 512 words
                                           ResetCase{0xDA, 0x7800, true},   // 1024 words
                                           ResetCase{0xD8, 0x7000, true},   // 2048 words
                                           ResetCase{0x5E, 0x7E00, false}));  // RSTDISBL programmed

// Fuses written in programming mode act from the next latch on (28.2.1).
TEST(Atmega328pResetTest, ANewResetVectorActsFromTheNextLatch)
{
    Atmega328p chip;
    chip.WriteFuse(Atmega328p::Fuse::High, 0xDA);
    EXPECT_EQ(chip.ResetAddress(), 0x0000u);
    chip.LatchFuses();
    EXPECT_EQ(chip.ResetAddress(), 0x7800u);
}

}  // namespace
}  // namespace velmora::board
