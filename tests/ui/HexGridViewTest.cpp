#include "ui/HexGridView.h"

#include <cstring>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"
#include "buffers/MemoryBuffer.h"
#include "tests/ui/QtTestApplication.h"
#include "ui/HexGridModel.h"

namespace {

// The Flash grid as the main window has it, shown in an active window so
// that clicks, keys and the cell editor behave as for the user.
class HexGridViewTest : public ::testing::Test {
protected:
    HexGridViewTest()
        : flashGrid_(velmora::kFlashGridInitialRows),
          eepromGrid_(velmora::kEepromGridInitialRows),
          model_(flashGrid_, velmora::FlashBuffer),
          view_(velmora::FlashBuffer)
    {
        view_.setModel(&model_);
        velmora::SetUpBuffers(flashGrid_, eepromGrid_);
        view_.resize(560, 360);
        view_.show();
        view_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view_));
    }

    void Load(const std::vector<std::uint8_t>& bytes)
    {
        if (!bytes.empty())
            std::memcpy(velmora::FlashBuffer.bytes, bytes.data(), bytes.size());
        velmora::FlashBuffer.loadedLength = velmora::FillGrid(velmora::FlashBuffer, static_cast<std::int32_t>(bytes.size()));
    }

    QPoint CellCentre(int row, int column)
    {
        const QModelIndex index = model_.index(row, column);
        view_.scrollTo(index);
        return view_.visualRect(index).center();
    }
    void Click(int row, int column) { QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, CellCentre(row, column)); }

    void Mouse(QEvent::Type type, QPoint position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, view_.viewport()->mapToGlobal(position), button, buttons, modifiers);
        QApplication::sendEvent(view_.viewport(), &event);
    }

    QLineEdit* Editor() const
    {
        for (QLineEdit* edit : view_.findChildren<QLineEdit*>()) {
            if (edit->isVisible())
                return edit;
        }
        return nullptr;
    }

    QString Text(int row, int column) const { return model_.data(model_.index(row, column)).toString(); }
    QModelIndex Current() const { return view_.currentIndex(); }
    QModelIndex At(int row, int column) const { return model_.index(row, column); }

    velmora::GridModel flashGrid_;
    velmora::GridModel eepromGrid_;
    HexGridModel model_;
    HexGridView view_;
};

std::vector<std::uint8_t> Zeros(std::size_t n) { return std::vector<std::uint8_t>(n, 0x00); }

TEST_F(HexGridViewTest, SectionsKeepTheirDesignedSizes)
{
    const int digit = QFontMetrics(view_.font()).horizontalAdvance(QLatin1Char('0'));
    auto check = [&] {
        EXPECT_EQ(view_.verticalHeader()->width(), 50);
        EXPECT_EQ(view_.horizontalHeader()->height(), 16);
        EXPECT_EQ(view_.rowHeight(0), 16);
        for (int column = 0; column < 16; ++column) {
            EXPECT_GE(view_.columnWidth(column), 16);
            EXPECT_GE(view_.columnWidth(column), 2 * digit + HexCellDelegate::kTextMargin);
        }
        // All sixteen characters of the text view fit, whatever the font.
        EXPECT_GE(view_.columnWidth(16), 118);
        EXPECT_GE(view_.columnWidth(16), 16 * digit + HexCellDelegate::kTextMargin);
        EXPECT_EQ(view_.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        EXPECT_EQ(view_.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    };
    check();
    Load(Zeros(40));
    check();  // a fill resets the model; the sizes come back
    if (2 * digit + HexCellDelegate::kTextMargin <= 16) {
        EXPECT_EQ(view_.columnWidth(3), 16);  // no wider than designed when the digits fit
    }

    ASSERT_NE(view_.CornerButton(), nullptr);
    EXPECT_EQ(view_.CornerText(), "FLASH");
    EXPECT_EQ(view_.font().pixelSize(), 11);
    EXPECT_TRUE(view_.font().fixedPitch());
}

TEST_F(HexGridViewTest, FullFlashImageHasUniformRows)
{
    std::vector<std::uint8_t> image(velmora::kFlashCapacity);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    Load(image);
    ASSERT_EQ(model_.rowCount(), 16384);
    EXPECT_EQ(view_.verticalHeader()->length(), 16384 * 16);
    EXPECT_EQ(view_.rowHeight(16383), 16);
    view_.scrollToBottom();
    EXPECT_EQ(view_.rowAt(view_.viewport()->height() - 1), 16383);
    EXPECT_EQ(model_.headerData(16383, Qt::Vertical).toString(), "3FFF0");
    EXPECT_EQ(Text(16383, 15), QStringLiteral("%1").arg(static_cast<std::uint8_t>(0x3FFFF * 7), 2, 16, QLatin1Char('0')).toUpper());
    Click(16383, 15);
    EXPECT_EQ(Current(), At(16383, 15));
}

TEST_F(HexGridViewTest, ClicksFollowTheSelectionRule)
{
    Load(Zeros(17));
    Click(0, 3);
    EXPECT_EQ(Current(), At(0, 3));
    Click(0, 16);  // the text view
    EXPECT_EQ(Current(), At(0, 3));
    Click(1, 1);  // offset 17, past the loaded length
    EXPECT_EQ(Current(), At(0, 3));
    Click(1, 0);  // offset 16, the last loaded byte
    EXPECT_EQ(Current(), At(1, 0));
    EXPECT_EQ(view_.selectionModel()->selectedIndexes(), QModelIndexList{At(1, 0)});
    // A double click on a refused cell opens no editor there.
    QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {}, CellCentre(1, 4));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Current(), At(1, 0));
}

TEST_F(HexGridViewTest, KeysFollowTheSelectionRule)
{
    Load(Zeros(17));
    Click(1, 0);
    QTest::keyClick(&view_, Qt::Key_Right);
    EXPECT_EQ(Current(), At(1, 0));
    QTest::keyClick(&view_, Qt::Key_Up);
    EXPECT_EQ(Current(), At(0, 0));
    for (int i = 0; i < 15; ++i)
        QTest::keyClick(&view_, Qt::Key_Right);
    EXPECT_EQ(Current(), At(0, 15));
    QTest::keyClick(&view_, Qt::Key_Right);  // into the text view
    EXPECT_EQ(Current(), At(0, 15));
    QTest::keyClick(&view_, Qt::Key_Down);  // offset 31
    EXPECT_EQ(Current(), At(0, 15));
}

TEST_F(HexGridViewTest, NothingLoadedNothingSelectable)
{
    QTest::keyClick(&view_, Qt::Key_Down);
    Click(0, 0);
    EXPECT_FALSE(Current().isValid());
    QTest::keyClick(&view_, '0');  // no search for a matching cell either
    EXPECT_FALSE(Current().isValid());
    QTest::keyClick(&view_, 'a');
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Text(0, 0), "");
}

TEST_F(HexGridViewTest, TypingSetsTheByteAtEveryKeystroke)
{
    Load(Zeros(32));
    Click(0, 2);
    QTest::keyClick(&view_, 'a');  // opens the editor with this key
    QLineEdit* editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "a");
    EXPECT_EQ(velmora::FlashBuffer.bytes[2], 0x0A);
    EXPECT_EQ(Text(0, 2), "a");
    QTest::keyClick(editor, '5');
    EXPECT_EQ(velmora::FlashBuffer.bytes[2], 0xA5);
    EXPECT_EQ(Text(0, 2), "a5");
    EXPECT_EQ(Text(0, 16).at(2), QChar(0xA5));

    Click(0, 3);  // moving away rewrites the cell as two digits
    EXPECT_EQ(Current(), At(0, 3));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Text(0, 2), "A5");
    EXPECT_EQ(velmora::FlashBuffer.bytes[2], 0xA5);

    QTest::keyClick(&view_, '\'');
    editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(velmora::FlashBuffer.bytes[3], 0x00);
    QTest::keyClick(editor, 'A');
    EXPECT_EQ(velmora::FlashBuffer.bytes[3], 0x41);
    EXPECT_EQ(Text(0, 16).at(3), QChar('A'));
    QTest::keyClick(editor, 'x');  // a third character: the digits come back, in the editor too
    EXPECT_EQ(editor->text(), "41");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor closes through a queued call
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(Text(0, 3), "41");

    QTest::keyClick(&view_, Qt::Key_Right);
    QTest::keyClick(&view_, '5');
    QTest::keyClick(Editor(), 'z');
    EXPECT_EQ(velmora::FlashBuffer.bytes[4], 0x05);
}

TEST_F(HexGridViewTest, RefusedMoveStillRewritesTheLastEditedCell)
{
    Load(Zeros(17));
    Click(0, 2);
    QTest::keyClick(&view_, 'a');
    ASSERT_NE(Editor(), nullptr);
    Click(1, 5);  // refused
    EXPECT_EQ(Current(), At(0, 2));
    EXPECT_EQ(Text(0, 2), "0A");
    EXPECT_EQ(velmora::FlashBuffer.bytes[2], 0x0A);
}

TEST_F(HexGridViewTest, AfterAFailedLoadTypingOpensNoEditor)
{
    Load(Zeros(32));
    Click(0, 2);
    ASSERT_EQ(Current(), At(0, 2));
    // A load that fails leaves the grid and its current cell, and -1 as the length.
    velmora::FlashBuffer.loadedLength = -1;
    QTest::keyClick(&view_, 'a');
    EXPECT_EQ(Editor(), nullptr) << "the typed text would be shown but never kept";
    EXPECT_EQ(Text(0, 2), "00");
    EXPECT_EQ(velmora::FlashBuffer.bytes[2], 0x00);
    QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {}, CellCentre(0, 2));
    EXPECT_EQ(Editor(), nullptr);

    // The next load makes the cells editable again.
    Load(Zeros(32));
    Click(0, 2);
    QTest::keyClick(&view_, 'a');
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(velmora::FlashBuffer.bytes[2], 0x0A);
}

TEST_F(HexGridViewTest, OnlyOneCellIsEverSelected)
{
    Load(Zeros(64));
    // A drag from one cell to another moves the cell; it selects no range.
    Mouse(QEvent::MouseButtonPress, CellCentre(0, 1), Qt::LeftButton);
    Mouse(QEvent::MouseMove, CellCentre(2, 5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, CellCentre(2, 5), Qt::NoButton);
    EXPECT_EQ(view_.selectionModel()->selectedIndexes(), QModelIndexList{Current()});
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCentre(3, 8));
    EXPECT_EQ(Current(), At(3, 8));
    EXPECT_EQ(view_.selectionModel()->selectedIndexes(), QModelIndexList{At(3, 8)});
    QTest::keyClick(&view_, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view_.selectionModel()->selectedIndexes(), QModelIndexList{At(3, 7)});
}

}  // namespace
