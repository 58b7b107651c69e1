#include "buffers/MemoryBuffer.h"

#include <gtest/gtest.h>

#include "buffers/GridModel.h"
#include "tests/buffers/BufferFixture.h"

namespace velmora::testing {
namespace {

using MemoryBufferTest = BufferTest;

TEST_F(MemoryBufferTest, StartUpRecordsOverTheirOwnArrays)
{
    struct Expected {
        const MemoryBuffer* buffer;
        std::int32_t capacity;
        const GridModel* grid;
    };
    const Expected rows[] = {
        {&FlashBuffer, 0x40000, &flashGrid_},
        {&EepromBuffer, 0x4000, &eepromGrid_},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.capacity);
        const MemoryBuffer& b = *row.buffer;
        EXPECT_NE(b.bytes, nullptr);
        EXPECT_EQ(b.loadedLength, 0);
        EXPECT_EQ(b.capacity, row.capacity);
        EXPECT_EQ(b.grid, row.grid);
        EXPECT_EQ(b.lastEditedColumn, 1);
        EXPECT_EQ(b.lastEditedRow, 1);
        EXPECT_FALSE(b.hexFile);
    }
    // The two arrays must not overlap: the EEPROM array starts outside the
    // Flash array and the other way round.
    const auto* flash = FlashBuffer.bytes;
    const auto* eeprom = EepromBuffer.bytes;
    EXPECT_TRUE(eeprom >= flash + kFlashCapacity || flash >= eeprom + kEepromCapacity);
}

TEST_F(MemoryBufferTest, SetUpWritesTheLabelsOfBothGrids)
{
    EXPECT_EQ(flashGrid_.Cell(0, 0), "FLASH");
    EXPECT_EQ(eepromGrid_.Cell(0, 0), "EEPROM");
    EXPECT_EQ(flashGrid_.RowCount(), 65);
    EXPECT_EQ(eepromGrid_.RowCount(), 5);
    EXPECT_EQ(flashGrid_.Cell(0, 64), "3F0");
    EXPECT_EQ(eepromGrid_.Cell(0, 4), "030");
}

TEST_F(MemoryBufferTest, SetUpAgainKeepsTheArraysAndTheirContent)
{
    std::uint8_t* flash = FlashBuffer.bytes;
    std::uint8_t* eeprom = EepromBuffer.bytes;
    flash[kFlashCapacity - 1] = 0x5A;
    eeprom[kEepromCapacity - 1] = 0xA5;
    FlashBuffer.loadedLength = 100;
    FlashBuffer.hexFile = true;

    GridModel otherFlash(kFlashGridInitialRows);
    GridModel otherEeprom(kEepromGridInitialRows);
    SetUpBuffers(otherFlash, otherEeprom);

    EXPECT_EQ(FlashBuffer.bytes, flash);
    EXPECT_EQ(EepromBuffer.bytes, eeprom);
    EXPECT_EQ(flash[kFlashCapacity - 1], 0x5A);
    EXPECT_EQ(eeprom[kEepromCapacity - 1], 0xA5);
    EXPECT_EQ(FlashBuffer.loadedLength, 0);
    EXPECT_FALSE(FlashBuffer.hexFile);
    EXPECT_EQ(FlashBuffer.grid, &otherFlash);
    FlashBuffer.grid = nullptr;
    EepromBuffer.grid = nullptr;
}

}  // namespace
}  // namespace velmora::testing
