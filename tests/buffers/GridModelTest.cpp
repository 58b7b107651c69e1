#include "buffers/GridModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/buffers/BufferFixture.h"

namespace velmora::testing {
namespace {

std::vector<std::uint8_t> Counting(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

TEST(GridModelTest, NewGridIsEmptyWithDefaultWidths)
{
    GridModel grid(5);
    EXPECT_EQ(grid.ColCount(), 18);
    EXPECT_EQ(grid.RowCount(), 5);
    for (int column = 0; column < grid.ColCount(); ++column) {
        EXPECT_EQ(grid.ColumnWidth(column), 16);
        for (int row = 0; row < grid.RowCount(); ++row)
            EXPECT_EQ(grid.Cell(column, row), "");
    }
}

TEST(GridModelTest, OutsideTheGridReadsEmptyAndWritesNothing)
{
    GridModel grid(3);
    RecordingObserver observer;
    grid.SetObserver(&observer);
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {18, 1}, {1, 3}, {1, 1000000}};
    for (auto [column, row] : outside) {
        grid.SetCell(column, row, "X");
        EXPECT_EQ(grid.Cell(column, row), "");
    }
    grid.SetRowCount(10);
    EXPECT_EQ(grid.Cell(1, 3), "") << "a write outside the grid must not appear when it grows";
    EXPECT_TRUE(observer.cells.empty());
    EXPECT_EQ(grid.ColumnWidth(18), 0);
}

TEST(GridModelTest, StoredTextOverridesTheBytesUntilTheNextShow)
{
    GridModel grid(3);
    const auto bytes = Counting(20);
    grid.ShowBytes(bytes.data(), 20);
    EXPECT_EQ(grid.Cell(2, 1), "01");
    grid.SetCell(2, 1, "a");
    EXPECT_EQ(grid.Cell(2, 1), "a");
    grid.ShowBytes(bytes.data(), 20);
    EXPECT_EQ(grid.Cell(2, 1), "01");
}

TEST(GridModelTest, ShowsItsOwnCopyOfTheBytes)
{
    GridModel grid(2);
    auto bytes = Counting(16);
    grid.ShowBytes(bytes.data(), 16);
    bytes[5] = 0xEE;  // as a failed load does to the array without a refill
    EXPECT_EQ(grid.Cell(6, 1), "05");
    EXPECT_EQ(grid.ShownByteCount(), 16);
}

// In place, the grid reads the array until it is told the bytes are about to
// change; from then on it shows them as they were at the fill, also after
// its rows shrink and grow, and compares edits against them.
TEST(GridModelTest, BytesShownInPlaceAreCopiedBeforeTheyChange)
{
    GridModel grid(3);
    auto bytes = Counting(32);
    grid.ShowBytesInPlace(bytes.data(), 32);
    bytes[5] = 0xEE;  // on the way to the next fill, as a HEX load writes
    EXPECT_EQ(grid.Cell(6, 1), "EE");
    EXPECT_EQ(grid.Cell(17, 1).substr(5, 1), "\xEE");
    EXPECT_FALSE(grid.ByteChanged(5, bytes[5]));

    grid.KeepShownBytes();
    bytes[6] = 0x41;
    EXPECT_EQ(grid.Cell(7, 1), "06");
    EXPECT_TRUE(grid.ByteChanged(6, bytes[6]));
    grid.SetRowCount(2);
    grid.KeepShownBytes();
    grid.SetRowCount(3);
    EXPECT_EQ(grid.ShownByteCount(), 16);
    EXPECT_EQ(grid.Cell(7, 1), "06");

    // The first edit after a fill in place keeps the bytes of the fill.
    grid.ShowBytesInPlace(bytes.data(), 32);
    grid.NoteByteChange(20, bytes[20], 0x00);
    bytes[20] = 0x00;
    EXPECT_EQ(grid.Cell(5, 2), "14");
    EXPECT_EQ(grid.ChangedByteCount(), 1);
    EXPECT_TRUE(grid.ByteChanged(20, bytes[20]));
    EXPECT_FALSE(grid.ByteChanged(6, bytes[6])) << "the fill showed 0x41 there";
}

TEST(GridModelTest, ClearColumnsForgetsComputedAndStoredTexts)
{
    GridModel grid(3);
    const auto bytes = Counting(32);
    grid.ShowHeaders("FLASH");
    grid.ShowBytes(bytes.data(), 32);
    grid.SetCell(3, 2, "zz");
    grid.SetCell(0, 1, "label");

    grid.ClearColumns(1, 17);
    for (int column = 1; column < 18; ++column) {
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(grid.Cell(column, row), "") << column << "," << row;
    }
    EXPECT_EQ(grid.Cell(0, 0), "FLASH") << "column 0 was not cleared";
    EXPECT_EQ(grid.Cell(0, 1), "label");
    EXPECT_EQ(grid.Cell(0, 2), "010");

    grid.ClearColumns(0, 0);
    EXPECT_EQ(grid.Cell(0, 0), "");
    EXPECT_EQ(grid.Cell(0, 2), "");
}

TEST(GridModelTest, RowsThatGoAwayLoseTheirTexts)
{
    GridModel grid(5);
    const auto bytes = Counting(64);
    grid.ShowHeaders("EEPROM");
    grid.ShowBytes(bytes.data(), 64);
    grid.SetCell(1, 4, "kept?");
    grid.SetRowCount(2);
    EXPECT_EQ(grid.ShownByteCount(), 16);
    grid.SetRowCount(5);
    EXPECT_EQ(grid.Cell(1, 4), "");
    EXPECT_EQ(grid.Cell(17, 3), "");
    EXPECT_EQ(grid.Cell(0, 3), "");
    EXPECT_EQ(grid.Cell(1, 1), "00");
    EXPECT_EQ(grid.Cell(0, 1), "000");
}

TEST(GridModelTest, ObserverHearsResetsAndSingleCells)
{
    GridModel grid(3);
    RecordingObserver observer;
    grid.SetObserver(&observer);

    grid.SetCell(4, 2, "7");
    ASSERT_EQ(observer.cells.size(), 1u);
    EXPECT_EQ(observer.cells[0], std::make_pair(4, 2));
    grid.SetCell(4, 2, "7");
    EXPECT_EQ(observer.cells.size(), 1u) << "an unchanged text is no change";
    EXPECT_EQ(observer.resets, 0);

    grid.SetRowCount(9);
    EXPECT_EQ(observer.resets, 1);
    grid.SetRowCount(9);
    EXPECT_EQ(observer.resets, 1);

    grid.BeginUpdate();
    grid.ClearColumns(0, 17);
    grid.SetRowCount(4);
    grid.SetCell(1, 1, "x");
    grid.SetColumnWidth(0, 50);
    EXPECT_EQ(observer.resets, 1) << "nothing is told inside an update";
    grid.EndUpdate();
    EXPECT_EQ(observer.resets, 2);
    EXPECT_EQ(observer.cells.size(), 1u);
}

}  // namespace
}  // namespace velmora::testing
