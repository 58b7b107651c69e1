#include "fuses/BitNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// The names of a row from bit 0 to bit 7.
std::vector<std::string> RowNames(const BitNameRow& row)
{
    std::vector<std::string> names;
    for (std::uint8_t index : row)
        names.emplace_back(BitNameTable.at(index).name);
    return names;
}

// The words of a layout text, bit 7 first.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

constexpr BitNameRow kZeroRow{};

class BitNamesTest : public ::testing::Test {
protected:
    void SetUp() override { PartBitNames = {}; }
    void ExpectAllRowsZero()
    {
        for (int row = 0; row < kBitRowCount; ++row)
            EXPECT_EQ(PartBitNames[row], kZeroRow) << "row " << row;
    }
};

TEST_F(BitNamesTest, M8GivesTheWorkedExample)
{
    SelectPartBitNames("m8");
    using V = std::vector<std::string>;
    EXPECT_EQ(RowNames(PartBitNames[kLockRow]), (V{"LB1", "LB2", "BLB01", "BLB02", "BLB11", "BLB12", "-", "-"}));
    EXPECT_EQ(RowNames(PartBitNames[kExtendedRow]), (V{"-", "-", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(RowNames(PartBitNames[kHighRow]),
              (V{"BOOTRST", "BOOTSZ0", "BOOTSZ1", "EESAVE", "CKOPT", "SPIEN", "WDTON", "RSTDISBL"}));
    EXPECT_EQ(RowNames(PartBitNames[kLowRow]),
              (V{"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3", "SUT0", "SUT1", "BODEN", "-"}));
    // Bit 7 of the low row is the word "BODLEVEL", which is not "BODLEVEL0".
    EXPECT_EQ(PartBitNames[kLowRow][7], 0);
    EXPECT_EQ(PartBitNames[kLockRow], (BitNameRow{25, 26, 1, 2, 3, 4, 0, 0}));
}

TEST_F(BitNamesTest, IdsTheTableLacksClearEveryRowOfThePreviousPart)
{
    for (const char* id : {"M8", "m8 ", " m8", "m", "atmega8", "", "m88x", "t2313a"}) {
        SelectPartBitNames("m8");
        ASSERT_NE(PartBitNames[kHighRow], kZeroRow);
        SelectPartBitNames(id);
        SCOPED_TRACE(std::string("id \"") + id + "\"");
        ExpectAllRowsZero();
    }
}

TEST_F(BitNamesTest, FamilyZeroPartsAreListedButGetNoNames)
{
    std::set<std::string> expected = {"t11", "t12", "t15", "1200", "2313", "2343", "4433", "ucr2"};
    for (const PartFamily& entry : PartFamilyTable) {
        if (entry.partId.starts_with('x'))
            expected.emplace(entry.partId);
    }
    EXPECT_EQ(expected.size(), 8u + 14u);

    std::set<std::string> familyZero;
    for (const PartFamily& entry : PartFamilyTable) {
        if (entry.family == 0)
            familyZero.emplace(entry.partId);
    }
    EXPECT_EQ(familyZero, expected);

    for (const std::string& id : expected) {
        SelectPartBitNames("m8");
        SelectPartBitNames(id);
        SCOPED_TRACE(id);
        ExpectAllRowsZero();
    }
}

TEST_F(BitNamesTest, PartsOfOneFamilyShareTheirRows)
{
    SelectPartBitNames("m88");
    const auto m88 = PartBitNames;
    SelectPartBitNames("m168");
    EXPECT_EQ(PartBitNames, m88);
    EXPECT_NE(m88[kHighRow], kZeroRow);

    for (const char* id : {"t25", "t45", "t85"}) {
        SelectPartBitNames("m8");
        SelectPartBitNames(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(PartBitNames[kExtendedRow], (BitNameRow{38, 0, 0, 0, 0, 0, 0, 0}));  // SELFPRGEN
        EXPECT_EQ(RowNames(PartBitNames[kHighRow]),
                  (std::vector<std::string>{"BODLEVEL0", "BODLEVEL1", "BODLEVEL2", "EESAVE", "WDTON",
                                            "SPIEN", "DWEN", "RSTDISBL"}));
        EXPECT_EQ(PartBitNames[kLowRow], kZeroRow);
        EXPECT_EQ(PartBitNames[kLockRow], (BitNameRow{25, 26, 0, 0, 0, 0, 0, 0}));
    }
}

TEST_F(BitNamesTest, ParseBitLayoutMatchesWholeNamesOnly)
{
    BitNameRow row{};
    ParseBitLayout(31, row);  // " - - - RSTDISBL SPIEN EESAVE BODLEVEL BODEN"
    EXPECT_EQ(row, (BitNameRow{5, 0, 21, 39, 35, 0, 0, 0}));

    ParseBitLayout(57, row);  // "SUT" has an entry of its own
    EXPECT_EQ(row, (BitNameRow{15, 16, 17, 40, 39, 9, 0, 0}));
}

TEST_F(BitNamesTest, AnEmptyOrMissingSlotLeavesTheRowAsItWas)
{
    const BitNameRow before{1, 2, 3, 4, 5, 6, 7, 8};
    for (int slot : {4, 9, 22, 29, 41, 49, -1, 60}) {
        BitNameRow row = before;
        ParseBitLayout(slot, row);
        EXPECT_EQ(row, before) << "slot " << slot;
    }
}

TEST_F(BitNamesTest, EachMemoryTakesItsRow)
{
    const std::pair<ByteMemory, BitRow> rows[] = {
        {kLockByte, kLockRow},  {kLockbitsByte, kLockRow}, {kFuseByte, kLowRow},
        {kEfuseByte, kExtendedRow}, {kHfuseByte, kHighRow}, {kLfuseByte, kLowRow},
    };
    for (const auto& [memory, row] : rows)
        EXPECT_EQ(RowForMemory(memory), row) << kByteMemoryNames[memory];
}

// One pass over all four tables: what the families refer to exists, every
// layout word has a name, and only the four dangerous bits warn.
TEST(BitNameTables, AreConsistent)
{
    std::set<int> emptySlots;
    for (int slot = 0; slot < static_cast<int>(BitLayoutTable.size()); ++slot) {
        std::string_view text = BitLayoutTable[static_cast<std::size_t>(slot)];
        if (text.empty()) {
            emptySlots.insert(slot);
            continue;
        }
        SCOPED_TRACE("slot " + std::to_string(slot));
        ASSERT_EQ(text.front(), ' ');
        const auto words = Words(text.substr(1));
        EXPECT_EQ(words.size(), 8u);
        for (std::string_view word : words) {
            if (word == "BODLEVEL")
                continue;
            bool found = false;
            for (const BitName& entry : BitNameTable)
                found = found || entry.name == word;
            EXPECT_TRUE(found) << "word \"" << word << "\"";
        }
    }
    std::set<int> expectedEmpty;
    for (auto [first, last] : {std::pair{4, 9}, std::pair{22, 29}, std::pair{41, 49}})
        for (int slot = first; slot <= last; ++slot)
            expectedEmpty.insert(slot);
    EXPECT_EQ(expectedEmpty.size(), 23u);
    EXPECT_EQ(emptySlots, expectedEmpty);
    EXPECT_EQ(BitLayoutTable[16], BitLayoutTable[30]);

    for (std::size_t family = 0; family < FamilyLayoutTable.size(); ++family) {
        const FamilyLayout& layout = FamilyLayoutTable[family];
        for (int slot : {layout.lock, layout.extended, layout.high, layout.low}) {
            EXPECT_LT(slot, 60) << "family " << family;
            EXPECT_FALSE(emptySlots.contains(slot)) << "family " << family << " slot " << slot;
        }
    }

    std::vector<int> warning;
    for (std::size_t i = 0; i < BitNameTable.size(); ++i) {
        if (BitNameTable[i].description.ends_with('!'))
            warning.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(warning, (std::vector<int>{25, 26, 35, 39}));
    EXPECT_EQ(BitNameTable[0].name, "-");

    std::set<std::string_view> ids;
    std::set<int> usedFamilies;
    for (const PartFamily& entry : PartFamilyTable) {
        EXPECT_TRUE(ids.insert(entry.partId).second) << "twice: " << entry.partId;
        EXPECT_LT(entry.family, FamilyLayoutTable.size()) << entry.partId;
        usedFamilies.insert(entry.family);
    }
    EXPECT_FALSE(usedFamilies.contains(2));
    EXPECT_FALSE(usedFamilies.contains(10));
    EXPECT_EQ(usedFamilies.size(), 30u);
}

}  // namespace
}  // namespace velmora
