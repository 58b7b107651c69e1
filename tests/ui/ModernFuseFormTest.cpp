#include "ui/ModernFuseForm.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "fuses/ConfigProbe.h"
#include "fuses/ConfigScript.h"
#include "fuses/ModernFuseModel.h"
#include "tests/support/RecordedAnswers.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/ui/ModalAnswer.h"
#include "tool/PosixToolLauncher.h"

namespace {

using velmora::LockChoice;
using velmora::ModernFuseModel;
using velmora::testing::DebianDetails;
using velmora::testing::RecordedAnswer;

std::size_t Setting(const velmora::ModernFuse& fuse, const char* name)
{
    for (std::size_t i = 0; i < fuse.settings.size(); ++i)
        if (fuse.settings[i].name == name)
            return i;
    return fuse.settings.size();
}

// The dialog over a t1614 model whose bytes were read as a new chip holds
// them, all but tcd0cfg (fuse4), which the tool passed over.
class ModernFuseFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (DebianDetails().parts.empty())
            GTEST_SKIP() << velmora::testing::kDebianConf << " is not installed";
    }

    ModernFuseModel ReadT1614(const char* answer)
    {
        ModernFuseModel model(*DebianDetails().FindPart("t1614"), velmora::ParseConfigScript(RecordedAnswer(answer)));
        for (const velmora::ModernFuse& fuse : model.Fuses()) {
            if (fuse.memory.name != "fuse4")
                model.SetRead(fuse.memory.name, fuse.memory.name == "fuse5" ? 0xF6 : 0x00);
        }
        model.SetRead("lock", 0xC5);
        return model;
    }

    TFormModernFuses dialog;
};

TEST_F(ModernFuseFormTest, SettingsByNameAreEditedAndMarked)
{
    ModernFuseModel model = ReadT1614("7.3-t1614-config-a-vv.log");
    dialog.Fill(model, "");
    dialog.show();

    EXPECT_EQ(dialog.FuseGroup(1)->title(), QStringLiteral("bodcfg (fuse1)"));
    EXPECT_EQ(dialog.FuseGroup(6)->title(), QStringLiteral("append/codesize (fuse7)"));
    EXPECT_EQ(dialog.FuseValue(4)->text(), QStringLiteral("0xf6"));
    EXPECT_FALSE(dialog.Note()->isVisible());
    EXPECT_FALSE(dialog.WriteButton()->isEnabled());

    const std::size_t bodlevel = Setting(model.Fuses()[1], "bodlevel");
    QComboBox* level = dialog.SettingChoice(1, bodlevel);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->currentText(), QStringLiteral("Brownout detection at 1.8 V"));
    EXPECT_EQ(level->count(), 3);
    EXPECT_EQ(dialog.SettingLabel(1, bodlevel)->text(), QStringLiteral("Brownout detection level"));
    // No bit boxes where the tool names the settings.
    EXPECT_EQ(dialog.BitBox(1, 0), nullptr);

    level->setCurrentIndex(1);  // 2.6 V
    EXPECT_EQ(model.Fuses()[1].edited, 0x40u);
    EXPECT_EQ(dialog.FuseValue(1)->text(), QStringLiteral("\u25CF 0x00 -> 0x40"));
    EXPECT_EQ(dialog.SettingLabel(1, bodlevel)->text(), QStringLiteral("\u25CF Brownout detection level"));
    EXPECT_TRUE(dialog.SettingLabel(1, bodlevel)->font().bold());
    EXPECT_FALSE(dialog.SettingLabel(1, Setting(model.Fuses()[1], "bodsleep"))->font().bold());
    EXPECT_TRUE(dialog.WriteButton()->isEnabled());

    // A setting of any number (the boot section's end in pages).
    QSpinBox* bootend = dialog.SettingNumber(7, 0);
    ASSERT_NE(bootend, nullptr);
    EXPECT_EQ(bootend->maximum(), 255);
    bootend->setValue(4);
    EXPECT_EQ(model.Fuses()[7].edited, 4u);

    level->setCurrentIndex(0);
    bootend->setValue(0);
    EXPECT_FALSE(dialog.FuseValue(1)->font().bold());
    EXPECT_FALSE(dialog.WriteButton()->isEnabled());
}

TEST_F(ModernFuseFormTest, AByteNotReadIsShownButCannotBeChanged)
{
    ModernFuseModel model = ReadT1614("7.1-t1614-config-T.log");
    dialog.Fill(model, "");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_FALSE(dialog.FuseGroup(3)->isEnabled());
    EXPECT_EQ(dialog.FuseValue(3)->text(), QStringLiteral("not read: cannot be changed"));
    QCheckBox* unread = dialog.BitBox(3, 0);
    ASSERT_NE(unread, nullptr);
    QTest::mouseClick(unread, Qt::LeftButton);
    EXPECT_FALSE(unread->isChecked());
    EXPECT_FALSE(model.Fuses()[3].Changed());
    EXPECT_FALSE(dialog.WriteButton()->isEnabled());
}

TEST_F(ModernFuseFormTest, WithoutNamesTheBitsAndTheGuardsSettingAgree)
{
    ModernFuseModel model = ReadT1614("7.1-t1614-config-T.log");
    dialog.Fill(model, "");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    // syscfg0 0xf6: bits 7..0 = 1111 0110, the reset pin UPDI.
    for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(dialog.BitBox(4, bit)->isChecked(), ((0xF6 >> bit) & 1) != 0) << bit;
    QComboBox* resetPin = dialog.SettingChoice(4, 0);
    ASSERT_NE(resetPin, nullptr);
    EXPECT_EQ(resetPin->currentText(), QStringLiteral("UPDI mode"));

    QTest::mouseClick(dialog.BitBox(4, 2), Qt::LeftButton);  // bit 2: 1 -> 0, RSTPINCFG 0: GPIO
    EXPECT_EQ(model.Fuses()[4].edited, 0xF2u);
    EXPECT_EQ(resetPin->currentText(), QStringLiteral("GPIO mode"));
    EXPECT_TRUE(dialog.BitBox(4, 2)->font().bold());
    resetPin->setCurrentIndex(2);  // RESET
    EXPECT_EQ(model.Fuses()[4].edited, 0xFAu);
    EXPECT_TRUE(dialog.BitBox(4, 3)->isChecked());
    EXPECT_FALSE(dialog.BitBox(4, 2)->isChecked());
}

TEST_F(ModernFuseFormTest, TheLockIsAChoiceOfTwo)
{
    ModernFuseModel model = ReadT1614("7.3-t1614-config-a-vv.log");
    dialog.Fill(model, "");
    QComboBox* lock = dialog.LockChoice();
    ASSERT_NE(lock, nullptr);
    ASSERT_EQ(lock->count(), 2);
    EXPECT_EQ(lock->itemText(0), QStringLiteral("unlocked"));
    EXPECT_EQ(lock->itemText(1), QStringLiteral("locked (a chip erase, which loses Flash and EEPROM, undoes it)"));
    EXPECT_EQ(lock->currentIndex(), 0);
    EXPECT_EQ(dialog.LockValue()->text(), QStringLiteral("0xc5"));
    lock->setCurrentIndex(1);
    EXPECT_EQ(model.Lock()->edited, 0x3Au);
    EXPECT_EQ(dialog.LockValue()->text(), QStringLiteral("\u25CF 0xc5 -> 0x3a"));
    EXPECT_TRUE(dialog.WriteButton()->isEnabled());
}

TEST_F(ModernFuseFormTest, OnlyWriteAcceptsAndEnterNeverWrites)
{
    ModernFuseModel model = ReadT1614("7.3-t1614-config-a-vv.log");
    dialog.SetModalRun(velmora::testing::AnswerInsideLoop([this] {
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        dialog.LockChoice()->setCurrentIndex(1);
        QTest::keyClick(&dialog, Qt::Key_Enter);
        EXPECT_TRUE(dialog.isVisible());
        QTest::mouseClick(dialog.WriteButton(), Qt::LeftButton);
    }));
    EXPECT_TRUE(dialog.ShowModal(model, "Written and read again: lock 0xc5."));
    EXPECT_EQ(dialog.Note()->text(), QStringLiteral("Written and read again: lock 0xc5."));

    dialog.SetModalRun(velmora::testing::AnswerInsideLoop(
        [this] { QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton); }));
    EXPECT_FALSE(dialog.ShowModal(model, ""));

    // From the keyboard: Return presses the button that has the focus.
    for (const bool write : {true, false}) {
        dialog.SetModalRun(velmora::testing::AnswerInsideLoop([this, write] {
            dialog.LockChoice()->setCurrentIndex(1);
            QPushButton* button = write ? dialog.WriteButton() : dialog.CancelButton();
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
        }));
        EXPECT_EQ(dialog.ShowModal(model, ""), write);
    }
}

TEST_F(ModernFuseFormTest, TheTypedQuestionGivesTheTextOrNothing)
{
    dialog.SetTypedTextRun([](QDialog& box) {
        auto& input = static_cast<QInputDialog&>(box);
        EXPECT_EQ(input.labelText(), QStringLiteral("Type it:"));
        input.setTextValue(QStringLiteral("AVR16EB32"));
        return static_cast<int>(QDialog::Accepted);
    });
    EXPECT_EQ(dialog.AskTypedText("Type it:"), std::optional<std::string>("AVR16EB32"));
    dialog.SetTypedTextRun([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    EXPECT_EQ(dialog.AskTypedText("Type it:"), std::nullopt);
}

// The dialog as the installed avrdude makes it: avrdude 7.3 (built from its
// release source in the normal build) names every setting, each a list of
// its values; Debian's 7.1 names none, and every byte shows its bits.
TEST_F(ModernFuseFormTest, ARealToolsAnswerMakesTheDialog)
{
    struct Tool {
        std::string path;
        bool names;
    };
    int tried = 0;
    for (const Tool& tool : {Tool{VELMORA_AVRDUDE73, true}, Tool{"/usr/bin/avrdude", false}}) {
        if (!std::filesystem::exists(tool.path))
            continue;
        ++tried;
        velmora::testing::ProgramFolder folder("# the probe reads no catalog\n", false);
        std::filesystem::create_symlink(tool.path, folder.Path() / "avrdude.exe");
        velmora::testing::FakeMainView view;
        velmora::PosixToolLauncher launcher;
        view.pauseUntil = [&launcher] { return !launcher.Running(); };
        velmora::ConfigProbe probe(launcher, view);
        for (const char* id : {"t1614", "m4809", "avr128da48"}) {
            SCOPED_TRACE(tool.path + " " + id);
            ModernFuseModel model(*DebianDetails().FindPart(id), probe.SettingsFor(id));
            for (const velmora::ModernFuse& fuse : model.Fuses())
                model.SetRead(fuse.memory.name, 0x00);
            model.SetRead("lock", model.Lock()->memory.size == 4 ? 0x5CC5C55C : 0xC5);
            dialog.Fill(model, "");
            const std::size_t bodcfg = 1;
            ASSERT_EQ(model.Fuses()[bodcfg].memory.name, "fuse1");
            EXPECT_EQ(dialog.FuseGroup(bodcfg)->title(), QStringLiteral("bodcfg (fuse1)"));
            if (tool.names) {
                QComboBox* level = dialog.SettingChoice(bodcfg, Setting(model.Fuses()[bodcfg], "bodlevel"));
                ASSERT_NE(level, nullptr);
                EXPECT_TRUE(level->currentText().startsWith(QStringLiteral("Brownout detection at 1.")))
                    << level->currentText().toStdString();
                EXPECT_EQ(dialog.BitBox(bodcfg, 0), nullptr);
            } else {
                EXPECT_EQ(dialog.SettingChoice(bodcfg, 0), nullptr);
                for (int bit = 0; bit < 8; ++bit)
                    EXPECT_NE(dialog.BitBox(bodcfg, bit), nullptr) << bit;
            }
            EXPECT_EQ(dialog.LockChoice()->currentText(), QStringLiteral("unlocked"));
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "neither avrdude 7.3 (built in the normal build only) nor Debian's avrdude is here";
}

}  // namespace
