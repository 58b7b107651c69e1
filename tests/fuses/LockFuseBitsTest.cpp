/*
 * Checks the model behind a list of lock and fuse bits, where a byte value becomes eight check
 * states, a click changes one state, and the states are collected back into a byte. Edited bytes
 * are compared with the bytes read to tell whether anything has changed. Further tests cover the
 * hint text for a bit and the left positions of the groups. The byte sets and the selected part's
 * names outlive a single test, so the fixtures set them up before each test and put them back
 * afterwards.
 */
#include "fuses/LockFuseBits.h"

#include <gtest/gtest.h>

#include <string>

#include "fuses/BitNames.h"

namespace velmora {
namespace {

// A checked box stands for a 0 bit and an unchecked box for a 1 bit; grayed stands for a value not
// known, passed as -1.
constexpr CheckState C = CheckState::Checked;
constexpr CheckState U = CheckState::Unchecked;
constexpr CheckState G = CheckState::Grayed;

TEST(LockFuseBits, ItemsShowBitSevenFirst)
{
    for (int item = 0; item < 8; ++item)
        EXPECT_EQ(BitItemText(item), "bit " + std::to_string(7 - item));
}

TEST(LockFuseBits, ValuesGiveCheckStates)
{
    struct Row {
        int value;
        ByteBits states;  // item 0 (bit 7) first
    };
    const Row rows[] = {
        {0xE2, {U, U, U, C, C, C, U, C}},
        {0xFF, {U, U, U, U, U, U, U, U}},
        {0x00, {C, C, C, C, C, C, C, C}},
        {0x01, {C, C, C, C, C, C, C, U}},
        {0x80, {U, C, C, C, C, C, C, C}},
        {-1, {G, G, G, G, G, G, G, G}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BitStatesForValue(row.value), row.states) << "value " << row.value;
}

TEST(LockFuseBits, CollectingTheStatesOfAByteGivesItBack)
{
    // -1 is left out because it does not survive the round trip: its grayed states collect to
    // 0xFF.
    for (int value = 0; value < 256; ++value)
        ASSERT_EQ(CollectBits(BitStatesForValue(value)), value);
}

TEST(LockFuseBits, AClickNeverOffersGrayed)
{
    EXPECT_EQ(NextCheckState(G), C);
    EXPECT_EQ(NextCheckState(C), U);
    EXPECT_EQ(NextCheckState(U), C);
}

TEST(LockFuseBits, StillGrayedBitsCountAsOne)
{
    ByteBits states = BitStatesForValue(-1);
    EXPECT_EQ(CollectBits(states), 0xFF);
    // Item 7 carries bit 0, so going from grayed to checked clears that bit alone: 0xFF becomes
    // 0xFE.
    states[7] = NextCheckState(states[7]);  // "bit 0"
    EXPECT_EQ(states[7], C);
    EXPECT_EQ(CollectBits(states), 0xFE);
}

class EditedBytesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFuseBytes(); }
    void TearDown() override { ResetFuseBytes(); }

    // One check click on a list, as the dialog handles it.
    void Click(ByteMemory memory, ByteBits& states, int item)
    {
        states[static_cast<std::size_t>(item)] = NextCheckState(states[static_cast<std::size_t>(item)]);
        EditedBytes[memory] = CollectBits(states);
    }
};

TEST_F(EditedBytesTest, UncheckingAndCheckingAgainDisablesWrite)
{
    ReadBytes[kHfuseByte] = 0xD9;
    ReadBytes[kLfuseByte] = 0xE1;
    EditedBytes = ReadBytes;
    EXPECT_FALSE(AnyByteEdited());

    ByteBits hfuse = BitStatesForValue(0xD9);
    Click(kHfuseByte, hfuse, 7);  // bit 0 is 1: becomes checked
    EXPECT_EQ(EditedBytes[kHfuseByte], 0xD8);
    EXPECT_TRUE(AnyByteEdited());
    // The second click sets bit 0 again, 0xD8 back to 0xD9. The edited check depends on the
    // current values, not on whether clicks took place.
    Click(kHfuseByte, hfuse, 7);
    EXPECT_EQ(EditedBytes[kHfuseByte], 0xD9);
    EXPECT_FALSE(AnyByteEdited());

    // Another changed byte keeps the button enabled.
    ByteBits lfuse = BitStatesForValue(0xE1);
    // Item 0 is bit 7, so this leaves 0x61 against the 0xE1 read, while the two hfuse clicks below
    // cancel out.
    Click(kLfuseByte, lfuse, 0);
    Click(kHfuseByte, hfuse, 7);
    Click(kHfuseByte, hfuse, 7);
    EXPECT_TRUE(AnyByteEdited());
}

TEST_F(EditedBytesTest, ResetClearsBothSets)
{
    // Different nonzero fills make a set that was left alone, or copied from the other, show up.
    ReadBytes.fill(0x5A);
    EditedBytes.fill(0xA5);
    ResetFuseBytes();
    for (int m = 0; m < kByteMemoryCount; ++m) {
        EXPECT_EQ(ReadBytes[m], 0);
        EXPECT_EQ(EditedBytes[m], 0);
    }
}

class BitHintTest : public ::testing::Test {
protected:
    void SetUp() override { SelectPartBitNames("m8"); }
    void TearDown() override { SelectPartBitNames(""); }
};

TEST_F(BitHintTest, NamesTheBitUnderTheMouse)
{
    struct Row {
        ByteMemory memory;
        int item;
        const char* text;
    };
    // The bit number is 7 minus the item, so item 4 gives bit 3. Items -1 and 8 sit just outside
    // the valid range at each end.
    const Row rows[] = {
        {kHfuseByte, 0, " HFuse : bit 7 --> RSTDISBL (Reset Disable - ***be careful!!!***)"},
        {kLockByte, 4, " Lock : bit 3 --> BLB02 (BootLoader Lock option)"},
        {kLockByte, 7, " Lock : bit 0 --> LB1 (Lock option - ***be careful!!!***)"},
        {kLockByte, 0, " Lock : bit 7"},
        {kLfuseByte, 7, " LFuse : bit 0 --> CKSEL0 (Clock Selector)"},
        {kLfuseByte, 0, " LFuse : bit 7"},  // "BODLEVEL" has no entry
        {kHfuseByte, 2, " HFuse : bit 5 --> SPIEN (programming via SPI Enable - ***be careful!!!***)"},
        {kHfuseByte, 3, " HFuse : bit 4 --> CKOPT (Clock output Option: rail-to-rail swing)"},
        // The Fuse group is the only caption without a leading blank; it
        // takes the low row, as lockbits takes the lock row.
        {kFuseByte, 5, "Fuse : bit 2 --> CKSEL2 (Clock Selector)"},
        {kLockbitsByte, 5, " Lockbits : bit 2 --> BLB01 (BootLoader Lock option)"},
        {kEfuseByte, 7, " EFuse : bit 0"},
        {kLockByte, -1, ""},
        {kLockByte, 8, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BitHintText(row.memory, row.item), row.text) << kByteMemoryNames[row.memory] << " item " << row.item;
}

TEST_F(BitHintTest, APartWithoutNamesShowsBareBits)
{
    // SetUp has already selected m8, which names both of these bits, so this also proves that a
    // new selection drops the earlier names.
    SelectPartBitNames("m8515x");
    EXPECT_EQ(BitHintText(kHfuseByte, 0), " HFuse : bit 7");
    EXPECT_EQ(BitHintText(kFuseByte, 5), "Fuse : bit 2");
}

TEST(GroupPlacement, ShownGroupsStandSideBySide)
{
    GroupPlacement placement;
    EXPECT_EQ(placement.Place(), 0);  // a use before: must not matter after Reset
    placement.Reset();
    // A part with lock, hfuse and lfuse only.
    EXPECT_EQ(placement.Place(), 0);
    // Place returns the current left edge and then moves it on by 65; NextGroupLeft gives the edge
    // after three groups, 3 * 65 = 195.
    EXPECT_EQ(placement.Place(), 65);
    EXPECT_EQ(placement.Place(), 130);
    EXPECT_EQ(placement.NextGroupLeft(), 195);
}

}  // namespace
}  // namespace velmora
