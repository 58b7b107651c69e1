#include "ui/Unit3.h"

#include <algorithm>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>

#include "catalog/Selections.h"
#include "fuses/BitNames.h"
#include "fuses/LockFuseBits.h"
#include "tests/ui/ModalAnswer.h"
#include "tests/ui/QtTestApplication.h"

namespace {

using velmora::ByteMemory;
using velmora::CheckState;

class LockFuseDialogTest : public ::testing::Test {
protected:
    LockFuseDialogTest()
    {
        velmora::ResetFuseBytes();
        velmora::SelectPartBitNames("m8");
    }
    ~LockFuseDialogTest() override { velmora::SelectPartBitNames(""); }

    // The workflow's order for one use: reset, then each memory shown or hidden.
    void ShowAll(int value)
    {
        dialog_.ResetColumns();
        for (int m = 0; m < velmora::kByteMemoryCount; ++m)
            dialog_.ShowByteBits(static_cast<ByteMemory>(m), value);
    }

    // A click on the check box of an item, as the user makes it.
    void ClickBox(ByteMemory memory, int item)
    {
        QListWidget* list = dialog_.CheckListBox(memory);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(list->item(item));
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.checkState = list->item(item)->checkState();
        option.text = list->item(item)->text();
        option.font = list->font();
        const QRect box =
            list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list->viewport());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }

    void MoveMouse(ByteMemory memory, QPoint position)
    {
        QWidget* viewport = dialog_.CheckListBox(memory)->viewport();
        QMouseEvent move(QEvent::MouseMove, position, viewport->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    void MoveMouseOver(ByteMemory memory, int item)
    {
        QListWidget* list = dialog_.CheckListBox(memory);
        MoveMouse(memory, list->visualItemRect(list->item(item)).center());
    }

    QString Hint() const { return dialog_.StatusBar1->currentMessage(); }

    TFormLockFuse dialog_;
};

constexpr CheckState C = CheckState::Checked;
constexpr CheckState U = CheckState::Unchecked;
constexpr CheckState G = CheckState::Grayed;

TEST_F(LockFuseDialogTest, BuiltAsDesigned)
{
    EXPECT_EQ(dialog_.windowTitle(), "Lock and Fuse bits");
    EXPECT_TRUE(dialog_.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(dialog_.minimumSize(), dialog_.maximumSize());  // not resizable
    EXPECT_EQ(dialog_.width(), 394);
    EXPECT_EQ(dialog_.font().pixelSize(), 11);

    struct Named {
        const char* name;
        QWidget* widget;
    };
    const Named controls[] = {
        {"Label_Attention", dialog_.Label_Attention},
        {"GroupBox_Lock", dialog_.GroupBox_Lock},
        {"CheckListBox_Lock", dialog_.CheckListBox_Lock},
        {"GroupBox_Lockbits", dialog_.GroupBox_Lockbits},
        {"CheckListBox_Lockbits", dialog_.CheckListBox_Lockbits},
        {"GroupBox_Fuse", dialog_.GroupBox_Fuse},
        {"CheckListBox_Fuse", dialog_.CheckListBox_Fuse},
        {"GroupBox_EFuse", dialog_.GroupBox_EFuse},
        {"CheckListBox_EFuse", dialog_.CheckListBox_EFuse},
        {"GroupBox_HFuse", dialog_.GroupBox_HFuse},
        {"CheckListBox_HFuse", dialog_.CheckListBox_HFuse},
        {"GroupBox_LFuse", dialog_.GroupBox_LFuse},
        {"CheckListBox_LFuse", dialog_.CheckListBox_LFuse},
        {"Panel_Buttons", dialog_.Panel_Buttons},
        {"Button_Cancel", dialog_.Button_Cancel},
        {"Button_Write", dialog_.Button_Write},
        {"StatusBar1", dialog_.StatusBar1},
    };
    for (const Named& control : controls) {
        ASSERT_NE(control.widget, nullptr) << control.name;
        EXPECT_EQ(dialog_.findChild<QWidget*>(control.name), control.widget) << control.name;
    }

    EXPECT_EQ(dialog_.Label_Attention->text(),
              "Attention!  A checked bit means it is PROGRAMMED ( bit value = 0).    And vice versa, an unchecked "
              "bit means it is UNPROGRAMMED ( bit value = 1).");
    EXPECT_TRUE(dialog_.Label_Attention->wordWrap());
    EXPECT_EQ(dialog_.Label_Attention->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(dialog_.Label_Attention->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(dialog_.Label_Attention->geometry().topLeft(), QPoint(0, 0));
    EXPECT_GE(dialog_.Label_Attention->height(), 26);

    const char* captions[] = {" Lock : ", " Lockbits : ", "Fuse : ", " EFuse : ", " HFuse : ", " LFuse : "};
    const QColor colours[] = {{240, 192, 0}, {240, 192, 0}, {192, 48, 0}, {224, 144, 0}, {208, 96, 0}, {192, 48, 0}};
    for (int m = 0; m < velmora::kByteMemoryCount; ++m) {
        const auto memory = static_cast<ByteMemory>(m);
        QGroupBox* box = dialog_.GroupBox(memory);
        EXPECT_EQ(box->title(), captions[m]);
        EXPECT_EQ(box->palette().color(QPalette::Window), colours[m]) << m;
        EXPECT_EQ(box->width(), 65);
        EXPECT_EQ(box->x(), 65 * m);  // the designed places, until a use moves them
        QListWidget* list = dialog_.CheckListBox(memory);
        EXPECT_EQ(list->parentWidget(), box);
        ASSERT_EQ(list->count(), 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(list->item(k)->text(), QStringLiteral("bit %1").arg(7 - k));
    }
    EXPECT_EQ(dialog_.Button_Cancel->text(), "Cancel");
    EXPECT_EQ(dialog_.Button_Write->text(), "WRITE to chip !");
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());
}

TEST_F(LockFuseDialogTest, StandsAtItsDesignedPlaceInsideTheScreen)
{
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    const QRect screen = dialog_.screen()->availableGeometry();
    const QRect frame = dialog_.frameGeometry();
    // 848, 612 unless that would put part of the window off the screen.
    EXPECT_EQ(frame.left(), std::min(848, screen.right() + 1 - frame.width()));
    EXPECT_EQ(frame.top(), std::min(612, screen.bottom() + 1 - frame.height()));
    EXPECT_TRUE(screen.contains(frame)) << screen.width() << "x" << screen.height();
}

TEST_F(LockFuseDialogTest, EveryListShowsItsEightItemsWithoutScrolling)
{
    ShowAll(0xE2);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    for (int m = 0; m < velmora::kByteMemoryCount; ++m) {
        QListWidget* list = dialog_.CheckListBox(static_cast<ByteMemory>(m));
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << m;
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << m;
        const QRect last = list->visualItemRect(list->item(7));
        EXPECT_LE(last.bottom(), list->viewport()->height() - 1) << m;
        // Fitted, not merely big enough: less than one item's height is left over.
        EXPECT_LT(list->viewport()->height() - (last.bottom() + 1), last.height()) << m;
    }
    // The dialog follows the groups: the buttons keep their distance below them.
    const QRect groups = dialog_.GroupBox_Lock->geometry();
    EXPECT_EQ(groups.top(), dialog_.Label_Attention->geometry().bottom() + 1);
    EXPECT_EQ(dialog_.Panel_Buttons->y() - (groups.bottom() + 1), 6);
    EXPECT_EQ(dialog_.Panel_Buttons->height(), 39);
    EXPECT_EQ(dialog_.StatusBar1->y(), dialog_.Panel_Buttons->geometry().bottom() + 1);
    EXPECT_EQ(dialog_.height(), dialog_.StatusBar1->geometry().bottom() + 1);
    EXPECT_EQ(dialog_.Button_Write->geometry(), QRect(290, 8, 97, 25));
    EXPECT_EQ(dialog_.Button_Cancel->geometry(), QRect(8, 8, 49, 25));
}

TEST_F(LockFuseDialogTest, ValuesBecomeCheckStates)
{
    struct Row {
        int value;
        velmora::ByteBits states;  // "bit 7" first
    };
    const Row rows[] = {
        {0xE2, {U, U, U, C, C, C, U, C}},
        {0xFF, {U, U, U, U, U, U, U, U}},
        {0x00, {C, C, C, C, C, C, C, C}},
        {-1, {G, G, G, G, G, G, G, G}},
    };
    for (const Row& row : rows) {
        dialog_.ResetColumns();
        dialog_.ShowByteBits(velmora::kHfuseByte, row.value);
        EXPECT_EQ(dialog_.BitStates(velmora::kHfuseByte), row.states) << row.value;
        EXPECT_EQ(dialog_.CheckListBox_HFuse->currentRow(), -1);
        EXPECT_TRUE(dialog_.CheckListBox_HFuse->selectedItems().isEmpty());
    }
    EXPECT_EQ(dialog_.CheckListBox_HFuse->item(0)->checkState(), Qt::PartiallyChecked);
}

// A byte that could not be read is never written, so its boxes take no
// click and no key; the next use that reads it makes them work again.
TEST_F(LockFuseDialogTest, AGrayedGroupTakesNoClickNorKey)
{
    ShowAll(-1);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    ClickBox(velmora::kLockByte, 7);  // "bit 0"
    dialog_.ToggleItem(velmora::kLockByte, 6);
    dialog_.CheckListBox_Lock->setCurrentRow(0);
    QTest::keyClick(dialog_.CheckListBox_Lock, Qt::Key_Space);
    QTest::keyClick(dialog_.CheckListBox_Lock, Qt::Key_Space);
    EXPECT_EQ(dialog_.BitStates(velmora::kLockByte), velmora::ByteBits({G, G, G, G, G, G, G, G}));
    EXPECT_EQ(velmora::EditedBytes[velmora::kLockByte], 0x00);
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());

    ShowAll(0xFF);
    ClickBox(velmora::kLockByte, 7);
    EXPECT_EQ(dialog_.CheckListBox_Lock->item(7)->checkState(), Qt::Checked);
    EXPECT_EQ(velmora::EditedBytes[velmora::kLockByte], 0xFE);
    // A click on the item's text, beside the box, changes nothing.
    const QRect text = dialog_.CheckListBox_Lock->visualItemRect(dialog_.CheckListBox_Lock->item(6));
    QTest::mouseClick(dialog_.CheckListBox_Lock->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 3, text.center().y()));
    EXPECT_EQ(dialog_.CheckListBox_Lock->item(6)->checkState(), Qt::Unchecked);
}

TEST_F(LockFuseDialogTest, WriteIsEnabledOnlyWhileSomeByteDiffers)
{
    velmora::ReadBytes[velmora::kHfuseByte] = 0xD9;
    velmora::EditedBytes = velmora::ReadBytes;
    ShowAll(0xD9);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());

    ClickBox(velmora::kHfuseByte, 7);  // bit 0: 1 -> checked, 0
    EXPECT_EQ(velmora::EditedBytes[velmora::kHfuseByte], 0xD8);
    EXPECT_TRUE(dialog_.Button_Write->isEnabled());
    ClickBox(velmora::kHfuseByte, 7);
    EXPECT_EQ(velmora::EditedBytes[velmora::kHfuseByte], 0xD9);
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());

    // The space key toggles the selected item the same way.
    dialog_.CheckListBox_HFuse->setCurrentRow(0);
    QTest::keyClick(dialog_.CheckListBox_HFuse, Qt::Key_Space);
    EXPECT_EQ(velmora::EditedBytes[velmora::kHfuseByte], 0x59);
    EXPECT_TRUE(dialog_.Button_Write->isEnabled());

    // A new use starts with WRITE disabled again.
    dialog_.ResetColumns();
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());
}

TEST_F(LockFuseDialogTest, SpaceTogglesOnlyTheSelectedItem)
{
    velmora::ReadBytes[velmora::kLockByte] = 0xFF;
    velmora::EditedBytes = velmora::ReadBytes;
    ShowAll(0xFF);
    dialog_.show();
    dialog_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
    // The dialog opens with no item selected; the list with the focus still
    // has a current item, which a space must not toggle.
    QListWidget* list = dialog_.CheckListBox_Lock;
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(dialog_.BitStates(velmora::kLockByte), velmora::ByteBits({U, U, U, U, U, U, U, U}));
    EXPECT_EQ(velmora::EditedBytes[velmora::kLockByte], 0xFF);
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());
    // That space selected the item; now it toggles.
    ASSERT_EQ(list->selectedItems().size(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(velmora::EditedBytes[velmora::kLockByte], 0x7F);
    EXPECT_TRUE(dialog_.Button_Write->isEnabled());
}

TEST_F(LockFuseDialogTest, HintNamesTheBitUnderTheMouse)
{
    ShowAll(0xFF);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    struct Row {
        ByteMemory memory;
        int item;
        const char* hint;
    };
    const Row rows[] = {
        {velmora::kHfuseByte, 0, " HFuse : bit 7 --> RSTDISBL (Reset Disable - ***be careful!!!***)"},
        {velmora::kLockByte, 4, " Lock : bit 3 --> BLB02 (BootLoader Lock option)"},
        {velmora::kLockByte, 7, " Lock : bit 0 --> LB1 (Lock option - ***be careful!!!***)"},
        {velmora::kLockByte, 0, " Lock : bit 7"},
        {velmora::kLfuseByte, 7, " LFuse : bit 0 --> CKSEL0 (Clock Selector)"},
        {velmora::kFuseByte, 5, "Fuse : bit 2 --> CKSEL2 (Clock Selector)"},
        {velmora::kEfuseByte, 5, " EFuse : bit 2"},
    };
    for (const Row& row : rows) {
        MoveMouseOver(row.memory, row.item);
        EXPECT_EQ(Hint(), row.hint);
    }
    // Off the items the status bar empties.
    MoveMouse(velmora::kLockByte, QPoint(5, dialog_.CheckListBox_Lock->viewport()->height() + 10));
    EXPECT_EQ(Hint(), "");
}

TEST_F(LockFuseDialogTest, EveryBitHasItsWholeHintAsTooltip)
{
    ShowAll(0xFF);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    for (int m = 0; m < velmora::kByteMemoryCount; ++m) {
        const auto memory = static_cast<ByteMemory>(m);
        for (int k = 0; k < 8; ++k) {
            MoveMouseOver(memory, k);
            EXPECT_EQ(dialog_.CheckListBox(memory)->item(k)->toolTip(), Hint()) << m << " " << k;
        }
    }

    // A hint longer than the status bar with the usual fonts: the bar keeps
    // its text as it is, the tooltip shows it whole when the mouse rests on
    // the bit.
    const QString whole = QStringLiteral(" HFuse : bit 3 --> EESAVE (EEPROM Save - preserve during chip erase)");
    QListWidget* high = dialog_.CheckListBox_HFuse;
    MoveMouseOver(velmora::kHfuseByte, 4);
    EXPECT_EQ(Hint(), whole);
    const QPoint at = high->visualItemRect(high->item(4)).center();
    QHelpEvent rest(QEvent::ToolTip, at, high->viewport()->mapToGlobal(at));
    QApplication::sendEvent(high->viewport(), &rest);
    EXPECT_EQ(QToolTip::text(), whole);
    QToolTip::hideText();
}

// An ATmega328P's bytes as the workflow shows them: read, then the edits
// start from what was read.
void ShowM328p(TFormLockFuse& dialog, int lfuse)
{
    velmora::PartId = "m328p";
    velmora::SelectPartBitNames("m328p");
    velmora::ReadBytes = {0xFF, 0, 0, 0xFD, 0xD9, static_cast<std::uint8_t>(lfuse < 0 ? 0 : lfuse)};
    velmora::EditedBytes = velmora::ReadBytes;
    dialog.ResetColumns();
    dialog.ShowByteBits(velmora::kLockByte, 0xFF);
    dialog.HideGroup(velmora::kLockbitsByte);
    dialog.HideGroup(velmora::kFuseByte);
    dialog.ShowByteBits(velmora::kEfuseByte, 0xFD);
    dialog.ShowByteBits(velmora::kHfuseByte, 0xD9);
    dialog.ShowByteBits(velmora::kLfuseByte, lfuse);
}

// Beside each group's name its byte in hex, following the boxes: the new
// value and the one read once they differ, the one read alone again when
// the boxes give it back; a byte that could not be read says so.
TEST_F(LockFuseDialogTest, EachGroupShowsItsValueAndTheValueReadOnceChanged)
{
    ShowM328p(dialog_, 0x62);
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    EXPECT_EQ(dialog_.ValueText(velmora::kLockByte), "0xFF");
    EXPECT_EQ(dialog_.ValueText(velmora::kEfuseByte), "0xFD");
    EXPECT_EQ(dialog_.ValueText(velmora::kHfuseByte), "0xD9");
    EXPECT_EQ(dialog_.ValueText(velmora::kLfuseByte), "0x62");

    struct Step {
        ByteMemory memory;
        int item;
        const char* shown;
    };
    const Step steps[] = {
        {velmora::kLfuseByte, 0, "0xE2 (62)"},  // CKDIV8 unchecked
        {velmora::kLfuseByte, 7, "0xE3 (62)"},  // and CKSEL0
        {velmora::kLfuseByte, 7, "0xE2 (62)"},
        {velmora::kLfuseByte, 0, "0x62"},       // back as read
        {velmora::kHfuseByte, 4, "0xD1 (D9)"},  // EESAVE
    };
    for (const Step& step : steps) {
        ClickBox(step.memory, step.item);
        EXPECT_EQ(dialog_.ValueText(step.memory), step.shown);
    }
    // The new value stands out; the label is the group's own, right below its name.
    EXPECT_EQ(dialog_.ValueLabel(velmora::kHfuseByte)->text(), "<b>0xD1</b> (D9)");
    EXPECT_EQ(dialog_.ValueLabel(velmora::kHfuseByte)->parentWidget(), dialog_.GroupBox_HFuse);
    EXPECT_LT(dialog_.ValueLabel(velmora::kHfuseByte)->geometry().bottom(), dialog_.CheckListBox_HFuse->y());
    EXPECT_EQ(dialog_.ValueText(velmora::kLfuseByte), "0x62");
    // The whole line fits the group's width.
    const QLabel* label = dialog_.ValueLabel(velmora::kHfuseByte);
    EXPECT_LE(label->sizeHint().width(), label->width());

    ShowM328p(dialog_, -1);
    EXPECT_EQ(dialog_.ValueText(velmora::kLfuseByte), "not read");
    velmora::PartId.clear();
}

// Bits the part's byte does not have (the ATmega328P's Lock bits 7 and 6,
// EFuse bits 7 to 3) are drawn as unused; they still take a click. A byte
// whose row names no bit, or a bit whose name the table lacks (the ATmega8's
// BODLEVEL), looks as every other.
TEST_F(LockFuseDialogTest, BitsThePartLacksLookUnused)
{
    const QColor unused = dialog_.palette().color(QPalette::Disabled, QPalette::Text);
    auto looksUnused = [this, &unused](ByteMemory memory, int item) {
        return dialog_.CheckListBox(memory)->item(item)->foreground().color() == unused &&
               dialog_.CheckListBox(memory)->item(item)->data(Qt::ForegroundRole).isValid();
    };
    ShowM328p(dialog_, 0x62);
    for (int item = 0; item < 8; ++item) {
        EXPECT_EQ(looksUnused(velmora::kLockByte, item), item < 2) << item;
        EXPECT_EQ(looksUnused(velmora::kEfuseByte, item), item < 5) << item;
        EXPECT_FALSE(looksUnused(velmora::kHfuseByte, item)) << item;
        EXPECT_FALSE(looksUnused(velmora::kLfuseByte, item)) << item;
    }
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    ClickBox(velmora::kEfuseByte, 0);
    EXPECT_EQ(velmora::EditedBytes[velmora::kEfuseByte], 0x7D);

    struct Row {
        const char* part;
        ByteMemory memory;
        int item;
    };
    for (const Row& row : {Row{"m8", velmora::kLfuseByte, 0},   // BODLEVEL
                           Row{"t85", velmora::kLfuseByte, 0},  // a row without names
                           Row{"", velmora::kLockByte, 0}}) {   // a part without names
        SCOPED_TRACE(row.part);
        velmora::PartId = row.part;
        velmora::SelectPartBitNames(row.part);
        dialog_.ResetColumns();
        dialog_.ShowByteBits(row.memory, 0xFF);
        EXPECT_FALSE(looksUnused(row.memory, row.item));
    }
    velmora::PartId.clear();
}

// Read through a boot loader: the notice below the groups, no box takes a
// click, WRITE stays off; the dialog grows by the notice and the next use
// takes it away.
TEST_F(LockFuseDialogTest, ABootLoadersZerosComeWithTheNoticeAndNoWrite)
{
    ShowM328p(dialog_, 0x62);
    const int plainHeight = dialog_.height();
    ShowM328p(dialog_, 0x00);
    dialog_.ShowReadOnlyNotice("These are not the chip's fuse and lock bytes.");
    dialog_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
    ASSERT_TRUE(dialog_.Label_Notice->isVisible());
    EXPECT_EQ(dialog_.Label_Notice->text(), "These are not the chip's fuse and lock bytes.");
    EXPECT_GE(dialog_.Label_Notice->y(), dialog_.GroupBox_Lock->geometry().bottom());
    EXPECT_LE(dialog_.Label_Notice->geometry().bottom(), dialog_.Panel_Buttons->y());
    EXPECT_GT(dialog_.height(), plainHeight);
    ClickBox(velmora::kLfuseByte, 0);
    dialog_.ToggleItem(velmora::kHfuseByte, 3);
    EXPECT_EQ(velmora::EditedBytes, velmora::ReadBytes);
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());

    ShowM328p(dialog_, 0x62);
    EXPECT_FALSE(dialog_.Label_Notice->isVisible());
    EXPECT_EQ(dialog_.height(), plainHeight);
    ClickBox(velmora::kLfuseByte, 0);
    EXPECT_TRUE(dialog_.Button_Write->isEnabled());
    velmora::PartId.clear();
}

TEST_F(LockFuseDialogTest, ShownGroupsStandSideBySideFromTheLeft)
{
    dialog_.ResetColumns();
    dialog_.ShowByteBits(velmora::kLockByte, 0xFC);
    dialog_.HideGroup(velmora::kLockbitsByte);
    dialog_.HideGroup(velmora::kFuseByte);
    dialog_.HideGroup(velmora::kEfuseByte);
    dialog_.ShowByteBits(velmora::kHfuseByte, 0xD9);
    dialog_.ShowByteBits(velmora::kLfuseByte, 0xE1);
    EXPECT_EQ(dialog_.GroupBox_Lock->x(), 0);
    EXPECT_EQ(dialog_.GroupBox_HFuse->x(), 65);
    EXPECT_EQ(dialog_.GroupBox_LFuse->x(), 130);
    EXPECT_EQ(dialog_.NextGroupLeft(), 195);
    EXPECT_TRUE(dialog_.GroupBox_Lockbits->isHidden());
    EXPECT_TRUE(dialog_.GroupBox_Fuse->isHidden());
    EXPECT_TRUE(dialog_.GroupBox_EFuse->isHidden());
    EXPECT_FALSE(dialog_.GroupBox_HFuse->isHidden());

    // The next use starts at the left edge again.
    dialog_.ResetColumns();
    dialog_.ShowByteBits(velmora::kLfuseByte, 0xE1);
    EXPECT_EQ(dialog_.GroupBox_LFuse->x(), 0);
}

TEST_F(LockFuseDialogTest, OnlyWriteGivesTrue)
{
    ShowAll(0xFF);
    auto runWith = [this](std::function<void()> action) {
        dialog_.SetModalRun(velmora::testing::AnswerInsideLoop(std::move(action)));
        return dialog_.ShowModal();
    };
    EXPECT_FALSE(runWith([this] { dialog_.Button_Cancel->click(); }));
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_FALSE(runWith([this] { dialog_.close(); }));
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog_.Button_Write->isEnabled());  // nothing edited yet
    EXPECT_TRUE(runWith([this] {
        ClickBox(velmora::kLfuseByte, 7);
        dialog_.Button_Write->click();
    }));
    EXPECT_EQ(velmora::EditedBytes[velmora::kLfuseByte], 0xFE);
}

// The buttons from the keyboard: Return (or Enter) presses the focused
// button; elsewhere, in a list of bits, Return presses nothing; Escape is
// Cancel wherever the focus is.
TEST_F(LockFuseDialogTest, ReturnPressesTheFocusedButtonAndEscapeCancels)
{
    struct Row {
        const char* name;
        std::function<QWidget*()> focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int result;  // -1: the key leaves the dialog open
    };
    const Row rows[] = {
        {"Return on WRITE", [this] { return dialog_.Button_Write; }, Qt::Key_Return, {}, QDialog::Accepted},
        {"Enter on WRITE", [this] { return dialog_.Button_Write; }, Qt::Key_Enter, Qt::KeypadModifier,
         QDialog::Accepted},
        {"Return on Cancel", [this] { return dialog_.Button_Cancel; }, Qt::Key_Return, {}, QDialog::Rejected},
        {"Return in a list", [this] { return dialog_.CheckListBox_LFuse; }, Qt::Key_Return, {}, -1},
        {"Escape on WRITE", [this] { return dialog_.Button_Write; }, Qt::Key_Escape, {}, QDialog::Rejected},
        {"Escape in a list", [this] { return dialog_.CheckListBox_HFuse; }, Qt::Key_Escape, {}, QDialog::Rejected},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShowAll(0xFF);
        bool stayedOpen = false;
        dialog_.SetModalRun(velmora::testing::AnswerInsideLoop([&] {
            ClickBox(velmora::kLfuseByte, 7);  // a change: WRITE is enabled
            ASSERT_TRUE(dialog_.Button_Write->isEnabled());
            QWidget* target = row.focus();
            target->setFocus();
            QTest::keyClick(target, row.key, row.modifiers);
            stayedOpen = dialog_.isVisible();
            if (stayedOpen)
                QTest::keyClick(target, Qt::Key_Escape);
        }));
        const bool written = dialog_.ShowModal();
        EXPECT_EQ(stayedOpen, row.result == -1);
        EXPECT_EQ(written, row.result == QDialog::Accepted);
    }
}

}  // namespace
