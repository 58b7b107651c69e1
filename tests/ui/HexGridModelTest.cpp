#include "ui/HexGridModel.h"

#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/MemoryBuffer.h"
#include "tests/ui/QtTestApplication.h"

namespace {

// The one QApplication for every suite in this executable.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    velmora::testing::AddQtApplicationEnvironment("ui_parts_test");

// Both grids as the main window makes them: the models exist before the
// buffers are set up, as on the form.
class HexGridModelTest : public ::testing::Test {
protected:
    HexGridModelTest()
        : flashGrid_(velmora::kFlashGridInitialRows),
          eepromGrid_(velmora::kEepromGridInitialRows),
          flash_(flashGrid_, velmora::FlashBuffer),
          eeprom_(eepromGrid_, velmora::EepromBuffer)
    {
        velmora::SetUpBuffers(flashGrid_, eepromGrid_);
    }

    // What a load does: bytes into the array, then the fill.
    static void Load(velmora::MemoryBuffer& buffer, const std::vector<std::uint8_t>& bytes)
    {
        if (!bytes.empty())
            std::memcpy(buffer.bytes, bytes.data(), bytes.size());
        buffer.loadedLength = velmora::FillGrid(buffer, static_cast<std::int32_t>(bytes.size()));
    }

    QString Text(const HexGridModel& model, int row, int column) const
    {
        return model.data(model.index(row, column)).toString();
    }

    velmora::GridModel flashGrid_;
    velmora::GridModel eepromGrid_;
    HexGridModel flash_;
    HexGridModel eeprom_;
};

QString Spaces(int n) { return QString(n, QLatin1Char(' ')); }

TEST_F(HexGridModelTest, LabelsBecomeHeadersBeforeAnyLoad)
{
    EXPECT_EQ(flash_.CornerText(), "FLASH");
    EXPECT_EQ(eeprom_.CornerText(), "EEPROM");
    // Rows 1.. and columns 1..17 of the grid; row 0 and column 0 are headers.
    EXPECT_EQ(flash_.rowCount(), 64);
    EXPECT_EQ(eeprom_.rowCount(), 4);
    EXPECT_EQ(flash_.columnCount(), 17);
    EXPECT_EQ(flash_.headerData(0, Qt::Vertical).toString(), "000");
    EXPECT_EQ(flash_.headerData(63, Qt::Vertical).toString(), "3F0");
    EXPECT_EQ(eeprom_.headerData(3, Qt::Vertical).toString(), "030");
    EXPECT_EQ(flash_.headerData(0, Qt::Horizontal).toString(), "0");
    EXPECT_EQ(flash_.headerData(10, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(flash_.headerData(15, Qt::Horizontal).toString(), "F");
    EXPECT_EQ(flash_.headerData(16, Qt::Horizontal).toString(), "text view");
    EXPECT_EQ(Text(flash_, 0, 0), "");
    EXPECT_EQ(Text(flash_, 0, 16), "");
}

TEST_F(HexGridModelTest, SeventeenByteLoad)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 17; ++i)
        bytes.push_back(static_cast<std::uint8_t>(0x41 + i));
    QSignalSpy resets(&eeprom_, &QAbstractItemModel::modelReset);
    Load(velmora::EepromBuffer, bytes);

    EXPECT_GE(resets.count(), 1);
    ASSERT_EQ(eeprom_.rowCount(), 2);
    EXPECT_EQ(eeprom_.headerData(1, Qt::Vertical).toString(), "010");
    EXPECT_EQ(Text(eeprom_, 0, 0), "41");
    EXPECT_EQ(Text(eeprom_, 0, 15), "50");
    EXPECT_EQ(Text(eeprom_, 0, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Text(eeprom_, 1, 0), "51");
    EXPECT_EQ(Text(eeprom_, 1, 1), "");
    EXPECT_EQ(Text(eeprom_, 1, 16), "Q" + Spaces(15));
    EXPECT_EQ(eeprom_.CornerText(), "EEPROM");
}

TEST_F(HexGridModelTest, EmptyLoadShowsOneFFByte)
{
    Load(velmora::FlashBuffer, {});
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 1);
    EXPECT_EQ(velmora::FlashBuffer.bytes[0], 0xFF);
    ASSERT_EQ(flash_.rowCount(), 1);
    EXPECT_EQ(Text(flash_, 0, 0), "FF");
    EXPECT_EQ(Text(flash_, 0, 16), QString(QChar(0xFF)) + Spaces(15));
}

TEST_F(HexGridModelTest, Row257IsLabelled1000)
{
    Load(velmora::FlashBuffer, std::vector<std::uint8_t>(0x1010, 0x00));
    ASSERT_EQ(flash_.rowCount(), 257);
    EXPECT_EQ(flash_.headerData(255, Qt::Vertical).toString(), "FF0");
    EXPECT_EQ(flash_.headerData(256, Qt::Vertical).toString(), "1000");
}

TEST_F(HexGridModelTest, EveryByteValueShowsAsDigitsAndLatin1)
{
    std::vector<std::uint8_t> bytes(256);
    for (int b = 0; b < 256; ++b)
        bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    Load(velmora::FlashBuffer, bytes);
    ASSERT_EQ(flash_.rowCount(), 16);
    for (int b = 0; b < 256; ++b) {
        const int row = b / 16;
        const int column = b % 16;
        EXPECT_EQ(Text(flash_, row, column), QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
        const QChar shown = Text(flash_, row, 16).at(column);
        // Below 0x20 a dot; 0x20 and above the byte itself, 0x7F..0xFF included.
        EXPECT_EQ(shown, b < 0x20 ? QChar('.') : QChar(b)) << "byte " << b;
    }
    // And back: what the editor hands over goes to the grid byte for byte.
    EXPECT_EQ(HexGridModel::FromQt(Text(flash_, 15, 16)), std::string("\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"));
}

TEST_F(HexGridModelTest, OnlyByteCellsAreEditable)
{
    Load(velmora::FlashBuffer, std::vector<std::uint8_t>(32, 0x11));
    EXPECT_TRUE(flash_.flags(flash_.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(flash_.flags(flash_.index(1, 15)) & Qt::ItemIsEditable);
    EXPECT_FALSE(flash_.flags(flash_.index(0, 16)) & Qt::ItemIsEditable);
    EXPECT_FALSE(flash_.flags(flash_.index(0, 16)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(flash_.setData(flash_.index(0, 16), "AB"));
}

// The delegate's editor on its own: each keystroke reaches the grid, and the
// grid's rewrite of the cell reaches the open editor.
TEST_F(HexGridModelTest, EditorReportsEveryKeystroke)
{
    Load(velmora::FlashBuffer, std::vector<std::uint8_t>(32, 0x00));
    HexCellDelegate delegate(&flash_);
    QWidget parent;
    QStyleOptionViewItem option;
    const QModelIndex cell = flash_.index(1, 2);  // grid cell (3, 2), offset 18
    QSignalSpy changes(&flash_, &QAbstractItemModel::dataChanged);

    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, cell));
    auto* edit = qobject_cast<QLineEdit*>(editor.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(velmora::FlashBuffer.lastEditedColumn, 3);
    EXPECT_EQ(velmora::FlashBuffer.lastEditedRow, 2);
    delegate.setEditorData(edit, cell);
    EXPECT_EQ(edit->text(), "00");

    edit->clear();
    QTest::keyClick(edit, '\'');
    EXPECT_EQ(velmora::FlashBuffer.bytes[18], 0x00);
    QTest::keyClick(edit, 'A');
    EXPECT_EQ(velmora::FlashBuffer.bytes[18], 0x41);
    EXPECT_EQ(Text(flash_, 1, 2), "'A");
    EXPECT_EQ(Text(flash_, 1, 16), ".." + QString("A") + QString(13, QChar('.')));
    // The cell and the row's text view were reported, one index each.
    bool sawCell = false;
    bool sawTextView = false;
    for (const QList<QVariant>& change : changes) {
        const auto first = change.at(0).value<QModelIndex>();
        EXPECT_EQ(first, change.at(1).value<QModelIndex>());
        sawCell |= first == cell;
        sawTextView |= first == flash_.index(1, 16);
    }
    EXPECT_TRUE(sawCell);
    EXPECT_TRUE(sawTextView);

    // A third character: the grid puts the byte's digits back (a view then
    // hands them to the open editor).
    QTest::keyClick(edit, 'x');
    EXPECT_EQ(Text(flash_, 1, 2), "41");
    EXPECT_EQ(velmora::FlashBuffer.bytes[18], 0x41);

    // Closing the editor hands its text over once more.
    edit->setText("7");
    delegate.setModelData(edit, &flash_, cell);
    EXPECT_EQ(velmora::FlashBuffer.bytes[18], 0x07);
    EXPECT_EQ(Text(flash_, 1, 2), "7");
}

}  // namespace
