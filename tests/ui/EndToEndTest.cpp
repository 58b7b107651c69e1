// Velmora as a user meets it: the real windows on Qt's offscreen platform,
// the stand-in tool in a temporary program folder, and every message box
// answered through the same seam the program shows them with.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "app/Settings.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/ConfScanner.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/ui/LoopUntilToolEnds.h"
#include "tests/ui/ModalAnswer.h"
#include "tests/ui/QtTestApplication.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/HexGridModel.h"
#include "ui/HexGridView.h"
#include "ui/ModernFuseForm.h"
#include "ui/Shape.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    velmora::testing::AddQtApplicationEnvironment("ui_end_to_end_test");

std::string Text(const QString& text) { return text.toLatin1().toStdString(); }

// Runs `step` once the fuse dialog is on the screen, from inside its modal
// loop (the reads before it process events too, so the step must wait for
// the dialog's own loop).
void WhenDialogShown(TFormLockFuse* dialog, std::function<void()> step)
{
    dialog->SetModalRun(velmora::testing::AnswerInsideLoop(std::move(step)));
}

// Types into one byte cell as a user does: open its editor, replace the
// text key by key, and leave with Enter.
void TypeIntoCell(HexGridView* grid, int byteColumn, int byteRow, const char* keys)
{
    // The editor of the previous cell is deleted later; let that happen first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QModelIndex index = grid->model()->index(byteRow, byteColumn);
    grid->setCurrentIndex(index);
    static_cast<QAbstractItemView*>(grid)->edit(index);
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : grid->findChildren<QLineEdit*>())
        if (candidate->isVisible())
            editor = candidate;
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromLatin1(keys));
    QTest::keyClick(editor, Qt::Key_Return);
}

QString Cell(HexGridView* grid, int byteColumn, int byteRow)
{
    return grid->model()->index(byteRow, byteColumn).data().toString();
}

void ClickItem(QListWidget* list, int item)
{
    QRect box = list->visualItemRect(list->item(item));
    // The check box sits at the item's left edge.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 8, box.center().y()));
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { velmora::ResetSelections(); }

    std::string Executable() const { return folder.WithSeparator() + "velmora"; }

    // Puts a small program into the simulated chip's Flash, as if it had
    // been programmed before.
    void SeedChipFlash(const std::vector<unsigned char>& bytes) const
    {
        {
            std::ofstream seed(folder.Path() / "seed.bin", std::ios::binary);
            seed.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_EQ(std::system("./avrdude.exe -c usbasp -P usb -p m8 -U flash:w:seed.bin:r 2>/dev/null"), 0);
    }

    int CatalogCount(std::string_view start, std::optional<std::string_view> stop, const char* keyword) const
    {
        std::vector<std::string> items;
        velmora::PartList parts;
        return velmora::LoadCatalogSection(folder.WithSeparator() + "avrdude.conf", start, stop, items, keyword,
                                           &parts);
    }

    ProgramFolder folder;
    FakeMainView dialogs;
    velmora::PosixToolLauncher launcher;
    velmora::testing::LoopUntilToolEnds events{launcher};
};

TEST_F(EndToEndTest, TheDemoFromFirstStartToSecondStart)
{
    std::vector<unsigned char> program(64);
    for (std::size_t i = 0; i < program.size(); ++i)
        program[i] = static_cast<unsigned char>(i * 3 + 1);
    SeedChipFlash(program);

    auto windows = std::make_unique<VelmoraWindows>(dialogs, events, launcher);
    ASSERT_TRUE(windows->Create(Executable()));
    TFormAbout* about = windows->FormAbout();
    TFormMain* main = windows->FormMain();
    TFormLockFuse* fuses = windows->FormLockFuse();

    // The About window comes first; OK swaps it for the main window.
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(about->Label_Version->text(), QStringLiteral("Version 2012-10-10"));
    QTest::mouseClick(about->Button1, Qt::LeftButton);
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Velmora ver.2012-10-10"));

    const int programmers = CatalogCount(velmora::kProgrammerHeader, velmora::kPartHeader, "programmer");
    const int parts = CatalogCount(velmora::kPartHeader, std::nullopt, "part");
    EXPECT_EQ(Text(main->Label_PgmType->text()), "Programmer (" + std::to_string(programmers) + " types):");
    EXPECT_EQ(Text(main->Label_McuType->text()), "Microcontroller (" + std::to_string(parts) + " types):");
    ASSERT_LT(programmers, 58);  // so the default position 57 does not fit and the name is typed
    EXPECT_EQ(main->ComboBox_PgmType->currentIndex(), -1);
    EXPECT_EQ(main->ComboBox_PgmType->currentText(), QStringLiteral("ponyser"));
    EXPECT_EQ(main->ComboBox_Port->currentText(), QStringLiteral("com1"));
    EXPECT_TRUE(main->ComboBox_McuType->currentText().startsWith(QStringLiteral("t12 (")));

    // AutoDetect finds the ATmega8 on the simulated board.
    QTest::mouseClick(main->Button_AutoDetect, Qt::LeftButton);
    EXPECT_TRUE(main->ComboBox_McuType->currentText().startsWith(QStringLiteral("m8 (ATmega8) 0x1e9307")))
        << Text(main->ComboBox_McuType->currentText());
    EXPECT_EQ(main->Shape_Indicator->Fill(), velmora::IndicatorColour::Lime);
    EXPECT_EQ(velmora::PartId, "m8");

    QTest::mouseClick(main->Button_McuInfo, Qt::LeftButton);
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().rfind("Size of:\n    flash - 8192\n    eeprom - 512", 0), 0u)
        << dialogs.messages.back();

    // Read Flash from the chip, change two bytes, write them back.
    main->RadioGroup_ReadFlash->SetItemIndex(1);
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 64);
    EXPECT_EQ(Cell(main->StringGrid_FLASH, 0, 0), QStringLiteral("01"));
    EXPECT_EQ(Cell(main->StringGrid_FLASH, 1, 0), QStringLiteral("04"));
    TypeIntoCell(main->StringGrid_FLASH, 0, 0, "A5");
    TypeIntoCell(main->StringGrid_FLASH, 3, 1, "'x");
    EXPECT_EQ(velmora::FlashBuffer.bytes[0], 0xA5);
    EXPECT_EQ(velmora::FlashBuffer.bytes[19], 'x');

    dialogs.answers.push_back(true);
    QTest::mouseClick(main->Button_WrFlash, Qt::LeftButton);
    EXPECT_EQ(dialogs.questions.back(), "Write Flash buffer to chip.\nAre you sure?");
    EXPECT_EQ(main->Shape_Indicator->Fill(), velmora::IndicatorColour::Lime);

    velmora::FlashBuffer.bytes[0] = 0;  // what the chip holds must come back from the chip
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    EXPECT_EQ(Cell(main->StringGrid_FLASH, 0, 0), QStringLiteral("A5"));
    EXPECT_EQ(Cell(main->StringGrid_FLASH, 3, 1), QStringLiteral("78"));

    // Save the buffer as Intel HEX and load it back.
    main->Edit_FlashFileName->setText(QStringLiteral("image.hex"));
    main->RadioGroup_WriteFlash->SetItemIndex(1);
    dialogs.answers.push_back(true);
    QTest::mouseClick(main->Button_WrFlash, Qt::LeftButton);
    EXPECT_EQ(dialogs.questions.back(), "Save buffer to the file 'image.hex' ?");
    std::string hex = folder.ReadFile("image.hex");
    EXPECT_EQ(hex.rfind(":20000000A5", 0), 0u) << hex;
    EXPECT_NE(hex.find(":00000001FF\r\n"), std::string::npos);
    velmora::FlashBuffer.bytes[0] = 0;
    main->RadioGroup_ReadFlash->SetItemIndex(0);
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 64);
    EXPECT_EQ(Cell(main->StringGrid_FLASH, 0, 0), QStringLiteral("A5"));

    // The fuse dialog: m8 has Lock, HFuse and LFuse. Program one bit and write it.
    std::string statusText;
    WhenDialogShown(fuses, [&] {
        EXPECT_TRUE(fuses->GroupBox_Lock->isVisible());
        EXPECT_TRUE(fuses->GroupBox_HFuse->isVisible());
        EXPECT_TRUE(fuses->GroupBox_LFuse->isVisible());
        EXPECT_FALSE(fuses->GroupBox_EFuse->isVisible());
        EXPECT_EQ(fuses->GroupBox_HFuse->x(), 65);
        QListWidget* high = fuses->CheckListBox_HFuse;
        QTest::mouseMove(high->viewport(), high->visualItemRect(high->item(0)).center());
        statusText = Text(fuses->StatusBar1->currentMessage());
        ClickItem(fuses->CheckListBox_LFuse, 1);  // bit 6 of 0xE1 is 1: checking it programs it
        EXPECT_TRUE(fuses->Button_Write->isEnabled());
        QTest::mouseClick(fuses->Button_Write, Qt::LeftButton);
    });
    dialogs.answers.push_back(true);
    QTest::mouseClick(main->Button_FusesLocks, Qt::LeftButton);
    EXPECT_EQ(statusText, " HFuse : bit 7 --> RSTDISBL (Reset Disable - ***be careful!!!***)");
    EXPECT_EQ(dialogs.questions.back(), "Write fuse-bytes to chip.\nAre you sure?");
    EXPECT_NE(Text(main->Memo_Log->toPlainText()).find("-U lfuse:w:0xa1:m"), std::string::npos);

    // Reading again shows the programmed bit.
    velmora::ByteBits lowBits{};
    WhenDialogShown(fuses, [&] {
        lowBits = fuses->BitStates(velmora::kLfuseByte);
        QTest::mouseClick(fuses->Button_Cancel, Qt::LeftButton);
    });
    QTest::mouseClick(main->Button_FusesLocks, Qt::LeftButton);
    EXPECT_EQ(lowBits, velmora::BitStatesForValue(0xA1));

    // Erase, then the chip reads as empty.
    dialogs.answers.push_back(true);
    QTest::mouseClick(main->Button_Erase, Qt::LeftButton);
    EXPECT_EQ(dialogs.questions.back(), "Erase entire chip.\nAre you sure?");
    main->RadioGroup_ReadFlash->SetItemIndex(1);
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 1);
    EXPECT_EQ(Cell(main->StringGrid_FLASH, 0, 0), QStringLiteral("FF"));
    EXPECT_EQ(main->StringGrid_FLASH->model()->rowCount(), 1);

    const int mcuIndex = main->ComboBox_McuType->currentIndex();
    main->ComboBox_Port->setCurrentIndex(2);  // usb
    main->ComboBox_PortChange();
    main->Edit_AddUserParams->setText(QStringLiteral("  -B  10 "));
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(folder.Exists("velmora3.log"));
    {
        velmora::SettingsFile settings(folder.WithSeparator() + "velmora.ini");
        EXPECT_EQ(settings.ReadInteger("Settings", "part", -5), mcuIndex);
        EXPECT_EQ(settings.ReadString("Settings", "portname", ""), "usb");
        EXPECT_EQ(settings.ReadString("Settings", "AdditionalParameters", ""), "-B 10");
        EXPECT_EQ(settings.ReadString("DataBuffer", "FlashFileName", ""), "image.hex");
    }
    windows.reset();

    // The next start restores every choice.
    velmora::ResetSelections();
    auto again = std::make_unique<VelmoraWindows>(dialogs, events, launcher);
    ASSERT_TRUE(again->Create(Executable()));
    EXPECT_EQ(again->FormMain()->ComboBox_McuType->currentIndex(), mcuIndex);
    EXPECT_EQ(again->FormMain()->ComboBox_Port->currentText(), QStringLiteral("usb"));
    EXPECT_EQ(again->FormMain()->Edit_AddUserParams->text(), QStringLiteral("-B 10"));
    EXPECT_EQ(again->FormMain()->Edit_FlashFileName->text(), QStringLiteral("image.hex"));
    EXPECT_EQ(velmora::PartId, "m8");
}

// An ATtiny1614 on the stand-in with today's catalog, in avrdude 8.1's
// words: "Fuses / Lock-bits" opens the dialog of UPDI parts with the
// settings by name, the BOD level chosen from its list is written, and the
// dialog shows it read again.
TEST_F(EndToEndTest, TheFusesOfAUpdiPartByName)
{
    {
        std::ifstream in(VELMORA_MODERN_CONF, std::ios::binary);
        std::ofstream out(folder.Path() / "avrdude.conf", std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    folder.WriteSimSettings("[board]\nchip=t1614\ndialect=8.1\n");
    VelmoraWindows windows(dialogs, events, launcher);
    ASSERT_TRUE(windows.Create(Executable()));
    TFormMain* main = windows.FormMain();
    TFormModernFuses* fuses = windows.FormModernFuses();
    QTest::mouseClick(windows.FormAbout()->Button1, Qt::LeftButton);
    main->ComboBox_PgmType->setEditText(QStringLiteral("serialupdi"));
    main->ComboBox_PgmTypeChange();
    main->ComboBox_Port->setEditText(QStringLiteral("usb"));
    main->ComboBox_PortChange();
    main->ComboBox_McuType->setCurrentIndex(main->ComboBox_McuType->findText(QStringLiteral("t1614 "), Qt::MatchStartsWith));
    main->ComboBox_McuTypeChange();
    ASSERT_EQ(velmora::PartId, "t1614");

    int shown = 0;
    QString again;
    fuses->SetModalRun([&](QDialog& dialog) {
        ++shown;
        if (shown == 1) {
            // bodcfg (fuse1): its level is the fourth setting the tool names.
            QComboBox* level = fuses->SettingChoice(1, 3);
            EXPECT_EQ(level->currentText(), QStringLiteral("Brownout detection at 1.8 V"));
            level->setCurrentIndex(level->findText(QStringLiteral("Brownout detection at 2.6 V")));
            EXPECT_TRUE(fuses->WriteButton()->isEnabled());
            return static_cast<int>(QDialog::Accepted);
        }
        again = fuses->FuseValue(1)->text();
        EXPECT_EQ(fuses->Note()->text(), QStringLiteral("Written and read again: bodcfg 0x40."));
        (void)dialog;
        return static_cast<int>(QDialog::Rejected);
    });
    dialogs.answers = {true};
    QTest::mouseClick(main->Button_FusesLocks, Qt::LeftButton);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(again, QStringLiteral("0x40"));
    EXPECT_EQ(dialogs.questions, (std::vector<std::string>{"Write bodcfg to chip.\nbodcfg 0x00 -> 0x40\nAre you sure?"}));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(EndToEndTest, WithoutTheToolTheProgramEndsWithItsMessage)
{
    std::filesystem::remove(folder.Path() / "avrdude.exe");
    VelmoraWindows windows(dialogs, events, launcher);
    EXPECT_FALSE(windows.Create(Executable()));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Place this program in the same folder with files 'avrdude.conf' and 'avrdude.exe'!");
    EXPECT_FALSE(folder.Exists("velmora.ini"));
}

}  // namespace
