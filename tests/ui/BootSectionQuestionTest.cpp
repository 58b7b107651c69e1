// The question before a Flash write into a boot loader's own section, in the
// real message box: Return and Escape keep the chip as it is, and only the
// button "Write below the boot section" writes, and then only that part.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tests/ui/ModalAnswer.h"
#include "tool/BootSectionTrap.h"
#include "ui/QtDialogs.h"
#include "ui/Unit1.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

constexpr const char* kDebianConf = "/etc/avrdude.conf";

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(BootSectionQuestion, ReturnAndEscapeWriteNothingTheButtonWritesBelowTheSection)
{
    if (!std::filesystem::exists(kDebianConf))
        GTEST_SKIP() << kDebianConf << " is not installed";
    velmora::ResetSelections();
    // Debian's file says that "arduino" is a boot loader and where the
    // ATmega328P's boot sections lie.
    ProgramFolder folder(ReadWhole(kDebianConf));
    FakeMainView events;
    ScriptedToolLauncher launcher;
    QtDialogs dialogs;
    TFormMain form(dialogs, events, launcher);
    ASSERT_TRUE(form.FormCreate(folder.WithSeparator() + "velmora"));
    form.show();
    dialogs.SetParentWindow(&form);
    form.ComboBox_PgmType->setEditText(QStringLiteral("arduino"));
    form.ComboBox_PgmTypeChange();
    for (int i = 0; i < form.ComboBox_McuType->count(); ++i)
        if (form.ComboBox_McuType->itemText(i).startsWith(QStringLiteral("m328p (")))
            form.ComboBox_McuType->setCurrentIndex(i);
    form.ComboBox_McuTypeChange();
    ASSERT_EQ(velmora::PartId, "m328p");
    form.RadioGroup_WriteFlash->SetItemIndex(0);

    // A program of 0x300 bytes and Optiboot at 0x7E00, as a read gives them.
    std::fill(velmora::FlashBuffer.bytes, velmora::FlashBuffer.bytes + 0x8000, 0xFF);
    for (int i = 0; i < 0x300; ++i)
        velmora::FlashBuffer.bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    for (int i = 0x7E00; i < 0x8000; ++i)
        velmora::FlashBuffer.bytes[i] = static_cast<std::uint8_t>(i * 7);
    velmora::FlashBuffer.loadedLength = 0x8000;

    struct Row {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        bool writes;
    };
    const Row rows[] = {
        // As a user's key press: to the widget that has the box's focus.
        {"Return", [](QMessageBox& box) { QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Return); },
         false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, Qt::Key_Escape); },
         false},
        {"the button", [](QMessageBox& box) {
             for (QAbstractButton* button : box.buttons())
                 if (button->text() == QString::fromLatin1(velmora::kWriteBelowBootSection))
                     QTest::mouseClick(button, Qt::LeftButton);
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        launcher.starts.clear();
        std::filesystem::remove(folder.Path() / "velmora1.tmp");
        QString shown;
        QStringList buttons;
        dialogs.SetModalRun(velmora::testing::AnswerInsideLoop([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            row.answer(*box);
        }));
        form.Button_WrFlash->click();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("The Flash buffer reaches into the boot section: it holds "
                                                    "bytes other than 0xFF from 0x7E00 to 0x7FFF")))
            << shown.toStdString();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Write below the boot section"), QStringLiteral("Do not write")}));
        EXPECT_EQ(launcher.starts.size(), row.writes ? 1u : 0u);
        if (row.writes) {
            // The raw file holds the program alone; the tool writes and verifies just that.
            EXPECT_EQ(folder.ReadFile("velmora1.tmp").size(), 0x300u);
            EXPECT_EQ(form.LabelCaption(velmora::Label::CommandLine2), "-U flash:w:velmora1.tmp:r");
        } else {
            EXPECT_FALSE(folder.Exists("velmora1.tmp"));
        }
    }
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 0x8000);
    velmora::ResetSelections();
}

}  // namespace
