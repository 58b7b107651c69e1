// Every Yes/No question of the main window's operations, answered from the
// keyboard in the real message box: Return answers Yes, Escape No; the
// warning of the fuse guard alone answers No to both, so a reflex Return
// never writes a byte that can lock the chip.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "fuses/LockFuseBits.h"
#include "fuses/LockFuseDialog.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tests/ui/ModalAnswer.h"
#include "ui/QtDialogs.h"
#include "ui/Unit1.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

// The fuse dialog, answered at once: it changes the bytes the row asks for
// and presses "WRITE to chip !". Shown again in the same use (after No to
// the guard's warning) it is closed.
class WritingFuseDialog : public velmora::LockFuseDialog {
public:
    void ResetColumns() override { shownThisUse = false; }
    void HideGroup(velmora::ByteMemory) override {}
    void ShowByteBits(velmora::ByteMemory, int) override {}
    bool ShowModal() override
    {
        if (shownThisUse)
            return false;
        shownThisUse = true;
        if (edit)
            edit();
        return true;
    }
    std::function<void()> edit;
    bool shownThisUse = false;
};

bool Started(const ScriptedToolLauncher& launcher, const std::string& argument)
{
    return std::any_of(launcher.starts.begin(), launcher.starts.end(), [&](const std::vector<std::string>& args) {
        return std::any_of(args.begin(), args.end(),
                           [&](const std::string& arg) { return arg.find(argument) != std::string::npos; });
    });
}

TEST(QuestionKeys, ReturnAnswersYesAndEscapeNoButTheGuardsWarningAnswersNoToBoth)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    FakeMainView events;
    ScriptedToolLauncher launcher;
    // The fuse reads of an ATmega8 as it leaves the factory.
    launcher.respond = [](const std::vector<std::string>& arguments) {
        ScriptedToolLauncher::Run run;
        for (const auto& [memory, value] : {std::pair{"lock:r:", "0xff\n"}, {"hfuse:r:", "0xd9\n"}, {"lfuse:r:", "0xe1\n"}})
            for (const std::string& argument : arguments)
                if (argument.find(memory) != std::string::npos)
                    run.files["velmora1.tmp"] = value;
        return run;
    };
    QtDialogs dialogs;
    std::vector<std::string> shown;
    Qt::Key key = Qt::Key_Return;
    dialogs.SetModalRun(velmora::testing::AnswerInsideLoop([&](QDialog& box) {
        shown.push_back(static_cast<QMessageBox&>(box).text().toStdString());
        // As a user's key press: to the widget that has the box's focus.
        QTest::keyClick(box.focusWidget() != nullptr ? box.focusWidget() : &box, key);
    }));
    auto form = std::make_unique<TFormMain>(dialogs, events, launcher);
    ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
    WritingFuseDialog fuseDialog;
    form->Logic().SetLockFuseDialog(&fuseDialog);
    for (int i = 0; i < form->ComboBox_McuType->count(); ++i)
        if (form->ComboBox_McuType->itemText(i).startsWith(QStringLiteral("m8 (")))
            form->ComboBox_McuType->setCurrentIndex(i);
    form->ComboBox_McuTypeChange();
    ASSERT_EQ(velmora::PartId, "m8");

    auto changeByte = [&](velmora::ByteMemory memory, std::uint8_t bit) {
        return [&fuseDialog, memory, bit] {
            fuseDialog.edit = [memory, bit] { velmora::EditedBytes[memory] &= static_cast<std::uint8_t>(~bit); };
        };
    };
    struct Row {
        const char* question;  // its start
        std::function<void()> prepare;
        std::function<void()> act;
        std::function<bool()> proceeded;
        bool warning;
    };
    const Row rows[] = {
        {"Erase entire chip.\nAre you sure?", [] {}, [&] { form->Button_EraseClick(); },
         [&] { return Started(launcher, "-e"); }, false},
        {"Write Flash buffer to chip.\nAre you sure?", [&] { form->RadioGroup_WriteFlash->SetItemIndex(0); },
         [&] { form->Button_WrFlashClick(); }, [&] { return Started(launcher, "flash:w:"); }, false},
        {"Write Eeprom buffer to chip.\nAre you sure?", [&] { form->RadioGroup_WriteEeprom->SetItemIndex(0); },
         [&] { form->Button_WrEepromClick(); }, [&] { return Started(launcher, "eeprom:w:"); }, false},
        {"Save buffer to the file 'flash.hex' ?", [&] { form->RadioGroup_WriteFlash->SetItemIndex(1); },
         [&] { form->Button_WrFlashClick(); }, [&] { return folder.Exists("flash.hex"); }, false},
        {"Save buffer to the file 'eeprom.eep' ?", [&] { form->RadioGroup_WriteEeprom->SetItemIndex(1); },
         [&] { form->Button_WrEepromClick(); }, [&] { return folder.Exists("eeprom.eep"); }, false},
        // EESAVE: no risk to the chip, only the question.
        {"Write fuse-bytes to chip.\nAre you sure?", changeByte(velmora::kHfuseByte, 0x08),
         [&] { form->Button_FusesLocksClick(); }, [&] { return Started(launcher, ":w:0x"); }, false},
        // RSTDISBL: the guard's warning comes first.
        {"Warning! This write can lock you out of the chip.\n", changeByte(velmora::kHfuseByte, 0x80),
         [&] { form->Button_FusesLocksClick(); }, [&] { return Started(launcher, ":w:0x"); }, true},
    };
    for (const Row& row : rows) {
        for (const Qt::Key pressed : {Qt::Key_Return, Qt::Key_Escape}) {
            const bool isReturn = pressed == Qt::Key_Return;
            SCOPED_TRACE(std::string(row.question) + (isReturn ? " / Return" : " / Escape"));
            velmora::FlashBuffer.loadedLength = 16;
            velmora::EepromBuffer.loadedLength = 16;
            std::filesystem::remove(folder.Path() / "flash.hex");
            std::filesystem::remove(folder.Path() / "eeprom.eep");
            launcher.starts.clear();
            shown.clear();
            key = pressed;
            row.prepare();
            row.act();
            ASSERT_FALSE(shown.empty());
            EXPECT_TRUE(shown.front().starts_with(row.question)) << shown.front();
            // No to the warning goes back to the dialog, closed here: the
            // ordinary question never comes.
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_EQ(row.proceeded(), isReturn && !row.warning);
        }
    }
}

}  // namespace
