// The fuses of an ATtiny1614 through the main window's button against the
// stand-in tool with today's catalog (tests/sim/fixtures/modern): read,
// change, warn, write, read again, in avrdude 8.1's words (its config names
// the settings) and in 7.1's (no config: the bits). What a write gives the
// simulated chip takes effect from the next run, as on a real one after its
// reset, so a lock or a lost UPDI pin shows in the read again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/MainWindowLogic.h"
#include "catalog/Selections.h"
#include "fuses/ModernFuseModel.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/FakeModernFuseDialog.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeMainView;
using testing::FakeModernFuseDialog;
using testing::FuseIndex;
using testing::ProgramFolder;
using testing::SetNamedSetting;

std::string ModernCatalog()
{
    std::ifstream in(VELMORA_MODERN_CONF, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ModernFusesStandInTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ResetSelections();
        folder.WriteSimSettings(std::string("[board]\nchip=t1614\ndialect=") + GetParam() + "\n");
        view.pauseUntil = [this] { return !launcher.Running(); };
        form = std::make_unique<MainWindowLogic>(view, view, view, view, launcher);
        ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora", flashGrid, eepromGrid));
        form->SetModernFuseDialog(&dialog);
        view.combos[Combo::PgmType].index = -1;
        view.combos[Combo::PgmType].text = "serialupdi";
        form->ComboBox_PgmTypeChange();
        view.combos[Combo::Port].index = -1;
        view.combos[Combo::Port].text = "usb";
        form->ComboBox_PortChange();
        const auto& items = view.combos.at(Combo::McuType).items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (CutAtFirstBlank(items[i]) == "t1614")
                view.combos[Combo::McuType].index = static_cast<int>(i);
        form->ComboBox_McuTypeChange();
        ASSERT_EQ(PartId, "t1614");
    }
    void TearDown() override
    {
        form->SetModernFuseDialog(nullptr);
        ResetSelections();
    }

    [[nodiscard]] bool EightOne() const { return std::string(GetParam()) == "8.1"; }

    // The BOD level to 2.6 V: by its name where the tool names it, else by its bit.
    bool BodLevelTo26(ModernFuseModel& model) const
    {
        if (EightOne())
            return SetNamedSetting(model, "fuse1", "bodlevel", 2);
        return model.SetBit(FuseIndex(model, "fuse1"), 6, true);
    }

    // A use of the dialog that only reads: what the chip holds now.
    [[nodiscard]] const ModernFuseModel* ReadOnly()
    {
        dialog.shown.clear();
        dialog.edits.clear();
        view.messages.clear();
        form->Button_FusesLocksClick();
        return dialog.shown.empty() ? nullptr : &dialog.shown.back();
    }

    ProgramFolder folder{ModernCatalog()};
    FakeMainView view;
    PosixToolLauncher launcher;
    GridModel flashGrid{65};
    GridModel eepromGrid{5};
    std::unique_ptr<MainWindowLogic> form;
    FakeModernFuseDialog dialog;
};

// Read, the BOD level changed, no warning, written, read again: the chip
// holds it.
TEST_P(ModernFusesStandInTest, AHarmlessChangeIsWrittenAndReadAgain)
{
    dialog.edits = {[this](ModernFuseModel& model) { return BodLevelTo26(model); }};
    view.answers = {true};
    form->Button_FusesLocksClick();

    ASSERT_EQ(dialog.shown.size(), 2u) << view.LogText();
    EXPECT_EQ(dialog.shown[0].NamesFromTool(), EightOne());
    EXPECT_EQ(dialog.shown[0].Fuses()[FuseIndex(dialog.shown[0], "fuse5")].read, 0xF6u);
    EXPECT_THAT(view.questions, ElementsAre("Write bodcfg to chip.\nbodcfg 0x00 -> 0x40\nAre you sure?"));
    EXPECT_EQ(dialog.notes[1], "Written and read again: bodcfg 0x40.");
    EXPECT_TRUE(view.messages.empty()) << view.LogText();
    const ModernFuseModel* now = ReadOnly();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->Fuses()[FuseIndex(*now, "fuse1")].read, 0x40u);
}

// The reset pin to GPIO: the warning's No writes nothing and the chip reads
// as before; its Yes writes it, and the read again meets a chip that no
// longer answers on its UPDI pin.
TEST_P(ModernFusesStandInTest, TheResetPinWarningThenNoThenYes)
{
    // By name in both dialects: the tool's name, or the guard's own without config.
    const auto toGpio = [](ModernFuseModel& model) { return SetNamedSetting(model, "fuse5", "rstpincfg", 0); };
    dialog.edits = {toGpio};
    view.answers = {false};
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_THAT(view.questions[0], HasSubstr("syscfg0 0xf6 -> 0xf2: the reset pin (RSTPINCFG) becomes GPIO"));
    const ModernFuseModel* unchanged = ReadOnly();
    ASSERT_NE(unchanged, nullptr);
    EXPECT_EQ(unchanged->Fuses()[FuseIndex(*unchanged, "fuse5")].read, 0xF6u);

    dialog.shown.clear();
    dialog.edits = {toGpio};
    view.questions.clear();
    view.answers = {true, true};
    form->Button_FusesLocksClick();
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_THAT(view.messages, ElementsAre("AvrDude operation has failed!")) << view.LogText();
    EXPECT_EQ(ReadOnly(), nullptr);
}

// The lock: warned, written, and the read again finds the chip locked.
TEST_P(ModernFusesStandInTest, TheLockWarningThenYes)
{
    dialog.edits = {[](ModernFuseModel& model) { return model.SetLock(LockChoice::Locked); }};
    view.answers = {true, true};
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_THAT(view.questions[0], HasSubstr("lock 0xc5 -> 0x3a: the chip is locked"));
    EXPECT_EQ(view.questions[1], "Write lock to chip.\nlock 0xc5 -> 0x3a\nAre you sure?");
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_THAT(view.messages, ElementsAre("AvrDude operation has failed!")) << view.LogText();
}

INSTANTIATE_TEST_SUITE_P(Dialects, ModernFusesStandInTest, ::testing::Values("8.1", "7.1"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("avrdude") + (info.param[0] == '8' ? "81" : "71");
                         });

}  // namespace
}  // namespace velmora
