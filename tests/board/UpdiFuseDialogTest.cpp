// Velmora's fuse dialog of UPDI parts with Debian's avrdude 7.1 and its
// serialupdi programmer against the board's simulated ATmega4809 and
// AVR128DA48 (the ATtiny1614's own flows are in UpdiWorkflowTest.cpp): one
// run reads every fuse and the lock, the dialog shows the bits (7.1 has no
// config command to name them), a change is written, read again and shown;
// direct avrdude runs around Velmora show what the chip holds. The guard's
// No leaves the chip as it was; its Yes writes what it warned about, and the
// chip then does what the warning said.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fuses/ModernFuseModel.h"
#include "tests/board/SimulatedBoard.h"
#include "tests/board/VelmoraOnBoard.h"
#include "tests/support/FakeModernFuseDialog.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using testing::FakeModernFuseDialog;
using testing::FuseIndex;
using testing::SimulatedBoard;
using testing::UpdiChipOnBoard;

class UpdiFuseDialogTest : public testing::VelmoraOnBoardTest {
protected:
    void Start(const std::string& part)
    {
        part_ = part;
        // One board at a time, each in a folder of its own.
        board.reset();
        board = std::make_unique<SimulatedBoard>(folder->Path() / ("board-" + part), UpdiChipOnBoard{part});
        UseProgrammer("serialupdi");
        UseBoardPort();
        SelectPart(part);
        form->SetModernFuseDialog(&dialog);
    }
    void TearDown() override
    {
        if (form)
            form->SetModernFuseDialog(nullptr);
        VelmoraOnBoardTest::TearDown();
    }

    // One byte as a direct avrdude run reads it ("0xf6"), or the run's exit status.
    std::string ReadDirectly(const std::string& memory)
    {
        const std::string file = "direct-" + memory + ".txt";
        const int status = testing::RunAvrdudeDirectly(
            "-c serialupdi -P " + board->Port() + " -p " + part_ + " -q -U " + memory + ":r:" + file + ":h",
            "direct.log");
        if (status != 0)
            return "exit " + std::to_string(status);
        const std::string text = folder->ReadFile(file);
        return text.substr(0, text.find('\n'));
    }

    [[nodiscard]] std::string Hints() const
    {
        std::string hints;
        for (const std::string& line : view.hintLines)
            hints += line + "\n";
        return hints;
    }

    static bool SetBits(ModernFuseModel& model, const std::string& memory, std::uint32_t value)
    {
        const std::size_t fuse = FuseIndex(model, memory);
        bool all = fuse < model.Fuses().size();
        for (int bit = 0; all && bit < 8; ++bit)
            all = model.SetBit(fuse, bit, ((value >> bit) & 1u) != 0);
        return all;
    }

    std::string part_;
    FakeModernFuseDialog dialog;
};

// Read, the BOD level's bits changed (bodcfg 0x00 -> 0x40: 2.6 V on the
// megaAVR, 2.7 V on the AVR DA), write, read again.
TEST_F(UpdiFuseDialogTest, ReadChangeTheBodLevelWriteAndReadAgain)
{
    struct Row {
        const char* part;
        std::uint32_t syscfg0;
        std::uint32_t lock;
    };
    for (const Row& row : {Row{"m4809", 0xF6, 0xC5}, Row{"avr128da48", 0xC0, 0x5CC5C55C}}) {
        SCOPED_TRACE(row.part);
        Start(row.part);
        dialog.shown.clear();
        dialog.notes.clear();
        dialog.edits = {[](ModernFuseModel& model) { return SetBits(model, "fuse1", 0x40); }};
        view.answers = {true};
        view.questions.clear();
        view.messages.clear();

        form->Button_FusesLocksClick();

        ASSERT_EQ(dialog.shown.size(), 2u) << Context();
        const ModernFuseModel& read = dialog.shown[0];
        EXPECT_FALSE(read.NamesFromTool());
        EXPECT_EQ(read.Fuses()[FuseIndex(read, "fuse5")].read, row.syscfg0);
        EXPECT_EQ(read.Lock()->read, row.lock);
        EXPECT_EQ(view.questions, (std::vector<std::string>{"Write bodcfg to chip.\nbodcfg 0x00 -> 0x40\nAre you sure?"}));
        EXPECT_EQ(dialog.notes[1], "Written and read again: bodcfg 0x40.");
        EXPECT_EQ(dialog.shown[1].Fuses()[FuseIndex(dialog.shown[1], "fuse1")].read, 0x40u);
        EXPECT_TRUE(view.messages.empty()) << Context();
        EXPECT_EQ(ReadDirectly("fuse1"), "0x40");
    }
}

// The guard's No on the chip: the reset pin of the ATtiny1614 to GPIO is
// warned about and, refused, leaves SYSCFG0 as it was (its Yes is in
// UpdiWorkflowTest.cpp).
TEST_F(UpdiFuseDialogTest, TheResetPinRulesNoLeavesTheChip)
{
    Start("t1614");
    dialog.edits = {[](ModernFuseModel& model) { return SetBits(model, "fuse5", 0xF2); }};
    view.answers = {false};
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_THAT(view.questions[0], HasSubstr("syscfg0 0xf6 -> 0xf2: the reset pin (RSTPINCFG) becomes GPIO"));
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(ReadDirectly("fuse5"), "0xf6");
}

// The AVR DA's lock key, written whole: the read again finds the chip locked.
TEST_F(UpdiFuseDialogTest, TheLockRuleOnTheChip)
{
    Start("avr128da48");
    dialog.edits = {[](ModernFuseModel& model) { return model.SetLock(LockChoice::Locked); }};
    view.answers = {true, true};
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_THAT(view.questions[0], HasSubstr("lock 0x5cc5c55c -> 0xa33a3aa3: the chip is locked"));
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(view.messages, (std::vector<std::string>{"AvrDude operation has failed!"})) << Context();
    EXPECT_THAT(Hints(), HasSubstr("the chip is locked")) << Context();
}

}  // namespace
}  // namespace velmora
