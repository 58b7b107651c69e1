#include "buffers/HexGrid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "buffers/GridModel.h"
#include "tests/buffers/BufferFixture.h"

namespace velmora::testing {
namespace {

using HexGridTest = BufferTest;

std::string Hex2(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0x0F], digits[value & 0x0F]};
}

// The editor on (column, row) opens, receives each text in turn, and the user
// then moves to another cell.
void Type(MemoryBuffer& buffer, int column, int row, const std::vector<std::string>& keystrokes)
{
    GridGetEditText(buffer, column, row);
    for (const auto& text : keystrokes)
        GridSetEditText(buffer, column, row, text);
}

TEST_F(HexGridTest, HeadersAtStartUp)
{
    const GridModel& grid = flashGrid_;
    EXPECT_EQ(grid.Cell(0, 0), "FLASH");
    for (int column = 1; column <= 16; ++column)
        EXPECT_EQ(grid.Cell(column, 0), std::string(1, "0123456789ABCDEF"[column - 1]));
    EXPECT_EQ(grid.Cell(17, 0), "text view");
    EXPECT_EQ(grid.Cell(0, 1), "000");
    EXPECT_EQ(grid.Cell(0, 2), "010");
    EXPECT_EQ(grid.Cell(0, 64), "3F0");
    for (int row = 1; row < grid.RowCount(); ++row) {
        for (int column = 1; column < 18; ++column)
            ASSERT_EQ(grid.Cell(column, row), "") << column << "," << row;
    }
    EXPECT_EQ(grid.ColumnWidth(0), 50);
    EXPECT_EQ(grid.ColumnWidth(17), 118);
    EXPECT_EQ(grid.ColumnWidth(1), 16);
}

TEST_F(HexGridTest, LoadOf17Bytes)
{
    std::vector<std::uint8_t> bytes(17, 0x41);
    bytes[16] = 0x42;
    Load(FlashBuffer, bytes);
    EXPECT_EQ(FlashBuffer.loadedLength, 17);
    EXPECT_EQ(flashGrid_.RowCount(), 3);
    for (int column = 1; column <= 16; ++column)
        EXPECT_EQ(flashGrid_.Cell(column, 1), "41");
    EXPECT_EQ(flashGrid_.Cell(17, 1), std::string(16, 'A'));
    EXPECT_EQ(flashGrid_.Cell(0, 2), "010");
    EXPECT_EQ(flashGrid_.Cell(1, 2), "42");
    for (int column = 2; column <= 16; ++column)
        EXPECT_EQ(flashGrid_.Cell(column, 2), "");
    EXPECT_EQ(flashGrid_.Cell(17, 2), "B" + std::string(15, ' '));
}

TEST_F(HexGridTest, LoadOfNothingShowsOneByteFF)
{
    for (std::int32_t n : {0, -1}) {
        SCOPED_TRACE(n);
        EepromBuffer.bytes[0] = 0x12;
        EXPECT_EQ(FillGrid(EepromBuffer, n), 1);
        EXPECT_EQ(EepromBuffer.bytes[0], 0xFF);
        EXPECT_EQ(eepromGrid_.RowCount(), 2);
        EXPECT_EQ(eepromGrid_.Cell(0, 0), "EEPROM");
        EXPECT_EQ(eepromGrid_.Cell(1, 1), "FF");
        EXPECT_EQ(eepromGrid_.Cell(2, 1), "");
        EXPECT_EQ(eepromGrid_.Cell(17, 1), "\xFF" + std::string(15, ' '));
    }
}

TEST_F(HexGridTest, EveryByteValueAsCellAndTextView)
{
    std::vector<std::uint8_t> bytes(256);
    for (int b = 0; b < 256; ++b)
        bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    Load(EepromBuffer, bytes);
    for (int b = 0; b < 256; ++b) {
        const int row = b / 16 + 1;
        const int column = b % 16 + 1;
        EXPECT_EQ(eepromGrid_.Cell(column, row), Hex2(static_cast<unsigned>(b)));
        const char shown = eepromGrid_.Cell(17, row).at(static_cast<std::size_t>(column - 1));
        EXPECT_EQ(static_cast<unsigned char>(shown), b < 0x20 ? '.' : b) << "byte " << b;
    }
}

TEST_F(HexGridTest, RowLabels)
{
    Load(FlashBuffer, std::vector<std::uint8_t>(static_cast<std::size_t>(kFlashCapacity), 0x00));
    ASSERT_EQ(flashGrid_.RowCount(), 16385);
    const std::pair<int, const char*> rows[] = {
        {1, "000"}, {2, "010"}, {16, "0F0"}, {17, "100"}, {256, "FF0"}, {257, "1000"}, {4097, "10000"}, {16384, "3FFF0"},
    };
    for (auto [row, label] : rows)
        EXPECT_EQ(flashGrid_.Cell(0, row), label) << row;
    EXPECT_EQ(flashGrid_.Cell(16, 16384), "00");
    EXPECT_EQ(flashGrid_.Cell(17, 16384), std::string(16, '.'));
}

TEST_F(HexGridTest, FillTellsTheViewOnceAndDropsOldEdits)
{
    Load(FlashBuffer, std::vector<std::uint8_t>(40, 0x30));
    Type(FlashBuffer, 3, 1, {"'x"});
    RecordingObserver observer;
    flashGrid_.SetObserver(&observer);
    Load(FlashBuffer, std::vector<std::uint8_t>(20, 0x31));
    EXPECT_EQ(observer.resets, 1);
    EXPECT_TRUE(observer.cells.empty());
    EXPECT_EQ(flashGrid_.Cell(3, 1), "31");
    EXPECT_EQ(flashGrid_.Cell(17, 1), std::string(16, '1'));
    flashGrid_.SetObserver(nullptr);
}

TEST_F(HexGridTest, EditorTexts)
{
    struct Row {
        const char* typed;
        std::uint8_t byte;      // afterwards; the start byte is 0x3C ('<')
        char shown;             // text view position afterwards
        const char* cell;       // the cell's text afterwards
    };
    const Row rows[] = {
        {"7", 0x07, '.', "7"},
        {"a", 0x0A, '.', "a"},
        {"A", 0x0A, '.', "A"},
        {"4f", 0x4F, 'O', "4f"},
        {"4F", 0x4F, 'O', "4F"},
        {"'x", 0x78, 'x', "'x"},
        {"''", 0x27, '\'', "''"},
        {"'\x01", 0x01, '\x01', "'\x01"},  // a quoted character is shown as it is
        {"'", 0x3C, '<', "'"},
        {"g", 0x3C, '<', "g"},
        {"4g", 0x3C, '<', "4g"},
        {"x1", 0x3C, '<', "x1"},
        {"[", 0x3C, '<', "["},              // folds to ';', no digit
        {"\xE1", 0x3C, '<', "\xE1"},        // above 0x7F: never folded
        {"", 0x3C, '<', ""},
        {"ABC", 0x3C, '<', "3C"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Load(EepromBuffer, std::vector<std::uint8_t>(32, 0x3C));
        Type(EepromBuffer, 5, 2, {row.typed});
        EXPECT_EQ(EepromBuffer.bytes[20], row.byte);
        const std::string view = eepromGrid_.Cell(17, 2);
        ASSERT_EQ(view.size(), 16u);
        EXPECT_EQ(view[4], row.shown);
        EXPECT_EQ(view.substr(0, 4) + view.substr(5), std::string(15, '<'));
        EXPECT_EQ(eepromGrid_.Cell(5, 2), row.cell);
        EXPECT_EQ(EepromBuffer.loadedLength, 32);
    }
}

TEST_F(HexGridTest, TheByteFollowsEachKeystroke)
{
    struct Row {
        std::vector<std::string> keystrokes;
        std::vector<std::uint8_t> bytes;  // after each keystroke
        const char* afterMove;
    };
    const Row rows[] = {
        {{"a", "a5"}, {0x0A, 0xA5}, "A5"},
        {{"5", "5z"}, {0x05, 0x05}, "05"},
        {{"'", "'A"}, {0x00, 0x41}, "41"},
        {{"1", "12", "123"}, {0x01, 0x12, 0x12}, "12"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.afterMove);
        Load(FlashBuffer, std::vector<std::uint8_t>(16, 0x00));
        GridGetEditText(FlashBuffer, 2, 1);
        for (std::size_t i = 0; i < row.keystrokes.size(); ++i) {
            GridSetEditText(FlashBuffer, 2, 1, row.keystrokes[i]);
            EXPECT_EQ(FlashBuffer.bytes[1], row.bytes[i]) << "after " << row.keystrokes[i];
        }
        if (row.keystrokes.back().size() >= 3) {
            EXPECT_EQ(flashGrid_.Cell(2, 1), "12") << "a third character puts the digits back";
        }
        const std::uint8_t last = row.bytes.back();
        EXPECT_EQ(flashGrid_.Cell(17, 1)[1], last >= 0x20 ? static_cast<char>(last) : '.');
        EXPECT_TRUE(GridSelectCell(FlashBuffer, 3, 1));
        EXPECT_EQ(flashGrid_.Cell(2, 1), row.afterMove);
    }
}

TEST_F(HexGridTest, SelectionRule)
{
    Load(FlashBuffer, std::vector<std::uint8_t>(20, 0x11));  // rows "000" and "010", 4 bytes in the second
    struct Row {
        int column, row;
        bool allowed;
    };
    const Row rows[] = {
        {1, 1, true}, {16, 1, true}, {4, 2, true},  // offset 19, the last loaded byte
        {5, 2, false},                              // offset 20, at the loaded length
        {1, 3, false},                              // past the grid
        {17, 1, false},                             // text view
        {0, 1, false}, {1, 0, false},               // labels
    };
    for (const auto& row : rows) {
        // Each move first rewrites the last edited cell, allowed or not.
        Type(FlashBuffer, 2, 1, {"7"});
        EXPECT_EQ(flashGrid_.Cell(2, 1), "7");
        EXPECT_EQ(GridSelectCell(FlashBuffer, row.column, row.row), row.allowed) << row.column << "," << row.row;
        EXPECT_EQ(flashGrid_.Cell(2, 1), "07") << row.column << "," << row.row;
        EXPECT_EQ(FlashBuffer.lastEditedColumn, 2);
        EXPECT_EQ(FlashBuffer.lastEditedRow, 1);
    }
}

TEST_F(HexGridTest, MovingOntoTheLastEditedCellKeepsItsText)
{
    Load(FlashBuffer, std::vector<std::uint8_t>(16, 0x00));
    Type(FlashBuffer, 4, 1, {"b"});
    EXPECT_TRUE(GridSelectCell(FlashBuffer, 4, 1));
    EXPECT_EQ(flashGrid_.Cell(4, 1), "b");
}

TEST_F(HexGridTest, NothingLoadedNothingSelectableOrEditable)
{
    for (std::int32_t length : {0, -1}) {
        SCOPED_TRACE(length);
        FlashBuffer.loadedLength = length;
        EXPECT_FALSE(GridSelectCell(FlashBuffer, 1, 1));
        EXPECT_FALSE(GridSelectCell(FlashBuffer, 2, 1));
        Type(FlashBuffer, 1, 1, {"4", "41"});
        EXPECT_EQ(FlashBuffer.bytes[0], 0x00);
        EXPECT_EQ(flashGrid_.Cell(1, 1), "");
        EXPECT_EQ(flashGrid_.Cell(17, 1), "");
        EXPECT_FALSE(GridSelectCell(FlashBuffer, 2, 1));
        EXPECT_EQ(flashGrid_.Cell(1, 1), "") << "no byte appears in an empty grid";
    }
}

TEST_F(HexGridTest, TypingPastTheLoadedLengthStoresNothing)
{
    Load(FlashBuffer, std::vector<std::uint8_t>(32, 0x22));
    Load(FlashBuffer, std::vector<std::uint8_t>(17, 0x33));
    // The current cell can still be one of the longer image.
    Type(FlashBuffer, 5, 2, {"9", "99"});
    ApplyCellEdit(FlashBuffer, 6, 2, "88");
    EXPECT_EQ(FlashBuffer.bytes[20], 0x22);
    EXPECT_EQ(FlashBuffer.bytes[21], 0x22);
    EXPECT_EQ(flashGrid_.Cell(5, 2), "");
    EXPECT_EQ(flashGrid_.Cell(17, 2), "3" + std::string(15, ' '));
    EXPECT_FALSE(GridSelectCell(FlashBuffer, 1, 3));
    EXPECT_EQ(flashGrid_.Cell(5, 2), "");

    // A failed load afterwards (-1) stops all edits, the grid unchanged.
    FlashBuffer.loadedLength = -1;
    Type(FlashBuffer, 1, 1, {"7"});
    EXPECT_EQ(FlashBuffer.bytes[0], 0x33);
    EXPECT_EQ(flashGrid_.Cell(1, 1), "33");
}

TEST_F(HexGridTest, EditsReachTheObserverCellByCell)
{
    Load(EepromBuffer, std::vector<std::uint8_t>(16, 0x00));
    RecordingObserver observer;
    eepromGrid_.SetObserver(&observer);
    Type(EepromBuffer, 3, 1, {"4f"});
    ASSERT_EQ(observer.cells.size(), 2u);  // the cell and its row's text view
    EXPECT_EQ(observer.cells[0], std::make_pair(3, 1));
    EXPECT_EQ(observer.cells[1], std::make_pair(17, 1));
    EXPECT_TRUE(GridSelectCell(EepromBuffer, 4, 1));
    ASSERT_EQ(observer.cells.size(), 3u);
    EXPECT_EQ(observer.cells[2], std::make_pair(3, 1));
    EXPECT_EQ(observer.resets, 0);
    eepromGrid_.SetObserver(nullptr);
}


// Typed edits mark their bytes as changed against the last fill, and the
// count follows every keystroke; the next fill starts again from none.
TEST_F(HexGridTest, TypedEditsCountAsChangedBytesUntilTheNextFill)
{
    std::vector<std::uint8_t> bytes(40, 0x41);
    Load(FlashBuffer, bytes);
    const GridModel& grid = flashGrid_;
    EXPECT_EQ(grid.ChangedByteCount(), 0);

    Type(FlashBuffer, 3, 1, {"5", "55"});       // byte 2: 0x41 -> 0x05 -> 0x55
    Type(FlashBuffer, 1, 2, {"'B"});            // byte 16 by character
    Type(FlashBuffer, 4, 3, {"4", "41"});       // byte 35 changed and back
    Type(FlashBuffer, 5, 1, {"4", "41", "412"});  // a third digit stores nothing new
    EXPECT_EQ(grid.ChangedByteCount(), 2);
    for (std::int64_t offset = 0; offset < 40; ++offset)
        EXPECT_EQ(grid.ByteChanged(offset, FlashBuffer.bytes[offset]), offset == 2 || offset == 16) << offset;
    EXPECT_FALSE(grid.ByteChanged(-1, 0));
    EXPECT_FALSE(grid.ByteChanged(40, 0x00));  // past the shown bytes nothing counts

    Type(FlashBuffer, 3, 1, {"4", "41"});  // byte 2 back to what the fill showed
    EXPECT_EQ(grid.ChangedByteCount(), 1);

    // Typing past the loaded bytes changes nothing.
    Type(FlashBuffer, 10, 3, {"00"});
    EXPECT_EQ(grid.ChangedByteCount(), 1);

    // The next fill (a read from the chip, a file load) is the new reference.
    Load(FlashBuffer, std::vector<std::uint8_t>(FlashBuffer.bytes, FlashBuffer.bytes + 40));
    EXPECT_EQ(grid.ChangedByteCount(), 0);
    EXPECT_FALSE(grid.ByteChanged(16, FlashBuffer.bytes[16]));
}

}  // namespace
}  // namespace velmora::testing
