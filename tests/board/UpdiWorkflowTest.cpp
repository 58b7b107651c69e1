// Velmora's chip operations with Debian's avrdude 7.1 and its serialupdi
// programmer against the board's serial UPDI adapter with an ATtiny1614:
// the program folder holds the system's avrdude.conf and avrdude.exe as a
// link to /usr/bin/avrdude, the programmer is "serialupdi", the port the
// board's terminal. Direct avrdude runs around Velmora's show what the chip
// holds. The fuse dialog of the UPDI parts is driven as a user does it, up
// to the states a user meets: a chip locked, or with its reset pin taken
// from the UPDI. Each test has its own folder, board and terminal.
//
// A run takes a fraction of a second (mostly avrdude's own drains), one
// against a deaf chip about three.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "buffers/MemoryBuffer.h"
#include "fuses/LockFuseDialog.h"
#include "fuses/ModernFuseDialog.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"
#include "tests/board/VelmoraOnBoard.h"
#include "tests/support/FakeModernFuseDialog.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FuseIndex;
using testing::Fill;
using testing::Holds;
using testing::Pattern;
using testing::RunAvrdudeDirectly;
using testing::SimulatedBoard;
using testing::UpdiChipOnBoard;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPart = "t1614";
constexpr std::int32_t kEepromSize = 256;
constexpr const char* kRunFailed = "AvrDude operation has failed!";
constexpr const char* kEraseQuestion = "Erase entire chip.\nAre you sure?";

constexpr std::size_t kFlashSize = 0x4000;

// A memory that holds `bytes` at its start, the rest erased.
Bytes Padded(Bytes bytes, std::size_t size)
{
    bytes.resize(size, 0xFF);
    return bytes;
}

// The classic dialog, for the parts that are not UPDI ones: never shown here.
class UnusedClassicDialog : public LockFuseDialog {
public:
    void ResetColumns() override {}
    void HideGroup(ByteMemory) override {}
    void ShowByteBits(ByteMemory, int) override {}
    bool ShowModal() override
    {
        ADD_FAILURE() << "the classic fuse dialog was shown for a UPDI part";
        return false;
    }
};

class UpdiWorkflowTest : public testing::VelmoraOnBoardTest {
protected:
    void SetUp() override
    {
        VelmoraOnBoardTest::SetUp();
        if (HasFatalFailure())
            return;
        form->SetLockFuseDialog(&classicDialog);
        form->SetModernFuseDialog(&dialog);
        board = std::make_unique<SimulatedBoard>(folder->Path() / "board", UpdiChipOnBoard{kPart});
        UseProgrammer("serialupdi");
        UseBoardPort();
        SelectPart(kPart);
    }

    void RestartBoard(bool fresh = false)
    {
        board->Restart(fresh);
        UseBoardPort();
    }

    // avrdude run directly against the same board, around Velmora.
    int Direct(const std::string& arguments)
    {
        return RunAvrdudeDirectly("-c serialupdi -P " + board->Port() + " -p " + kPart + " -q " + arguments,
                                  "direct.log");
    }

    // A whole memory, as Velmora reads it (-D also keeps the Flash's
    // trailing 0xFF bytes in the file).
    Bytes ReadDirectly(const std::string& memory)
    {
        const std::string file = "direct-" + memory + ".bin";
        folder->WriteFile(file, "");
        EXPECT_EQ(Direct("-D -U " + memory + ":r:" + file + ":r"), 0) << folder->ReadFile("direct.log");
        const std::string bytes = folder->ReadFile(file);
        return {bytes.begin(), bytes.end()};
    }

    void ReadFlash()
    {
        view.radios[Radio::ReadFlash] = 1;
        form->Button_RdFlashClick();
    }

    void EraseChip()
    {
        view.questions.clear();
        view.answers = {true};
        form->Button_EraseClick();
        EXPECT_EQ(view.questions, (std::vector<std::string>{kEraseQuestion}));
    }

    // Byte memories read directly, in one run.
    std::map<std::string, std::uint8_t> DirectBytes(const std::vector<std::string>& memories)
    {
        std::string arguments;
        for (const std::string& memory : memories) {
            folder->WriteFile("direct-" + memory + ".bin", "");
            arguments += " -U " + memory + ":r:direct-" + memory + ".bin:r";
        }
        EXPECT_EQ(Direct(arguments), 0) << folder->ReadFile("direct.log");
        std::map<std::string, std::uint8_t> values;
        for (const std::string& memory : memories) {
            const std::string bytes = folder->ReadFile("direct-" + memory + ".bin");
            EXPECT_EQ(bytes.size(), 1u) << memory;
            values[memory] = bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes.front());
        }
        return values;
    }

    // The one failure box of a failed run, and its hints.
    ::testing::AssertionResult FailedWith(const std::string& hint) const
    {
        if (view.messages != std::vector<std::string>{kRunFailed})
            return ::testing::AssertionFailure() << "no failure box alone";
        if (view.messageDetails.size() != 1 || view.messageDetails[0].find(hint) == std::string::npos)
            return ::testing::AssertionFailure() << "the box's hints lack \"" << hint << "\"";
        std::string memo;
        for (const std::string& line : view.hintLines)
            memo += line + "\n";
        if (memo.find(hint) == std::string::npos)
            return ::testing::AssertionFailure() << "the memo's hint lines lack \"" << hint << "\"";
        return ::testing::AssertionSuccess();
    }

    testing::FakeModernFuseDialog dialog;
    UnusedClassicDialog classicDialog;
};

// From another tinyAVR, from an AVR DA (another NVM controller, 24-bit
// addresses: avrdude learns the chip's from its SIB) and from its own part.
TEST_F(UpdiWorkflowTest, AutoDetectFindsTheAttiny1614)
{
    for (const char* start : {"t3216", "avr128da48", "t1614"})
        ExpectAutoDetectFinds(start, "t1614", "0x1e9422");
}

// A program written by Velmora is on the chip (a direct read after the
// board was unplugged and plugged in shows it), and Velmora's read of the
// Flash equals that direct read.
TEST_F(UpdiWorkflowTest, WriteFlashThenReadFlashAgreesWithADirectRead)
{
    const Bytes program = Pattern(1500, 0x5eed);  // 23 pages and a part page
    WriteFlash(program);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_TRUE(view.messages.empty()) << Context();
    EXPECT_NE(view.LogText().find("1500 bytes of flash verified"), std::string::npos) << Context();

    RestartBoard();
    const Bytes direct = ReadDirectly("flash");
    EXPECT_EQ(direct, Padded(program, kFlashSize));

    ExpectReadFlashGives(direct);
}

TEST_F(UpdiWorkflowTest, WriteEepromThenReadItBack)
{
    const Bytes data = Pattern(100, 0xee);
    WriteEeprom(data);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_TRUE(view.messages.empty()) << Context();

    RestartBoard();
    const Bytes expected = Padded(data, kEepromSize);
    EXPECT_EQ(ReadDirectly("eeprom"), expected);
    ExpectReadEepromGives(expected);
}

// Velmora writes the Flash with -D: over another program the chip keeps the
// AND of both, the verification fails and the hint says to erase first.
// Erase Chip clears Flash and EEPROM, and the write then succeeds.
TEST_F(UpdiWorkflowTest, WritingOverAProgramNeedsEraseChipFirst)
{
    WriteFlash(Pattern(200, 0xa1));
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_EQ(Direct("-U eeprom:w:0x12,0x34:m"), 0) << folder->ReadFile("direct.log");

    const Bytes second = Pattern(200, 0xb2);
    view.messages.clear();
    WriteFlash(second);
    EXPECT_TRUE(FailedWith("press Erase Chip, then Write Flash again")) << Context();

    view.messages.clear();
    view.messageDetails.clear();
    EraseChip();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_EQ(ReadDirectly("flash"), Bytes(kFlashSize, 0xFF));
    EXPECT_EQ(ReadDirectly("eeprom"), Bytes(kEepromSize, 0xFF));

    WriteFlash(second);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_EQ(ReadDirectly("flash"), Padded(second, kFlashSize));
}

// The fuse dialog reads every fuse byte and the lock as a direct read gives
// them (on a chip whose fuses are not the factory's).
TEST_F(UpdiWorkflowTest, FuseDialogShowsEveryByteADirectReadGives)
{
    ASSERT_EQ(Direct("-U fuse0:w:0x0b:m -U fuse1:w:0x54:m -U fuse2:w:0x7d:m -U fuse4:w:0x21:m -U fuse5:w:0xf7:m "
                     "-U fuse6:w:0xfc:m -U fuse7:w:0x20:m -U fuse8:w:0x10:m"),
              0)
        << folder->ReadFile("direct.log");
    form->Button_FusesLocksClick();
    ASSERT_EQ(dialog.shown.size(), 1u) << Context();
    const ModernFuseModel& shown = dialog.shown.front();
    ASSERT_EQ(shown.Fuses().size(), 8u);
    const auto direct = DirectBytes({"fuse0", "fuse1", "fuse2", "fuse4", "fuse5", "fuse6", "fuse7", "fuse8", "lock"});
    for (const ModernFuse& fuse : shown.Fuses()) {
        SCOPED_TRACE(fuse.memory.name);
        ASSERT_TRUE(fuse.read.has_value()) << Context();
        ASSERT_TRUE(direct.contains(fuse.memory.name));
        EXPECT_EQ(*fuse.read, direct.at(fuse.memory.name));
    }
    ASSERT_TRUE(shown.Lock() && shown.Lock()->read) << Context();
    EXPECT_EQ(*shown.Lock()->read, direct.at("lock"));
    EXPECT_TRUE(view.messages.empty()) << Context();
}

// One changed setting, the BOD level (BODCFG.LVL, bits 7:5, to 2.6 V): the
// run writes exactly that byte, a direct read confirms it, the other bytes
// keep their values, and the dialog shows it when opened again.
TEST_F(UpdiWorkflowTest, ChangingTheBodLevelWritesExactlyItsByte)
{
    const std::vector<std::string> memories = {"fuse0", "fuse1", "fuse2", "fuse4", "fuse5",
                                               "fuse6", "fuse7", "fuse8", "lock"};
    std::map<std::string, std::uint8_t> expected = DirectBytes(memories);
    dialog.edits.push_back([](ModernFuseModel& model) { return model.SetBit(FuseIndex(model, "fuse1"), 6, true); });
    view.answers = {true};
    form->Button_FusesLocksClick();
    EXPECT_EQ(view.questions, (std::vector<std::string>{"Write bodcfg to chip.\nbodcfg 0x00 -> 0x40\nAre you sure?"}))
        << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
    ASSERT_EQ(dialog.notes.size(), 2u) << Context();
    EXPECT_EQ(dialog.notes[1], "Written and read again: bodcfg 0x40.");

    expected["fuse1"] = 0x40;
    EXPECT_EQ(DirectBytes(memories), expected);

    dialog.shown.clear();
    form->Button_FusesLocksClick();
    ASSERT_EQ(dialog.shown.size(), 1u) << Context();
    EXPECT_EQ(dialog.shown[0].Fuses().at(FuseIndex(dialog.shown[0], "fuse1")).read, std::optional<std::uint32_t>(0x40));
}

// Locked through the guard's Yes: the write succeeds, and the lock acts
// from the reset that ends it: the dialog's read after the write already
// fails, and so does the next read of the Flash, each with the hint that
// the chip is locked and a chip erase unlocks it. Erase Chip does.
TEST_F(UpdiWorkflowTest, LockingThroughTheGuardLocksTheChipUntilEraseChip)
{
    dialog.edits.push_back([](ModernFuseModel& model) { return model.SetLock(LockChoice::Locked); });
    view.answers = {true, true};  // the guard's warning, the write
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 2u) << Context();
    EXPECT_NE(view.questions[0].find("it can no longer be read or written until a chip erase"), std::string::npos)
        << view.questions[0];
    EXPECT_EQ(view.questions[1], "Write lock to chip.\nlock 0xc5 -> 0x3a\nAre you sure?");
    EXPECT_TRUE(FailedWith("the chip is locked (its lock bits are set)")) << Context();

    const Bytes shown = Pattern(300, 0x42);
    Fill(FlashBuffer, shown);
    view.messages.clear();
    view.messageDetails.clear();
    ReadFlash();
    EXPECT_TRUE(FailedWith("the chip is locked (its lock bits are set)")) << Context();
    EXPECT_TRUE(FailedWith("Erase Chip unlocks it")) << Context();
    EXPECT_TRUE(Holds(FlashBuffer, shown));

    view.messages.clear();
    view.messageDetails.clear();
    EraseChip();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_EQ(DirectBytes({"lock"}).at("lock"), 0xC5);
    ExpectReadFlashGives(Bytes(kFlashSize, 0xFF));
}

// The reset pin to GPIO through the guard's Yes: the guard names what is
// lost, the write goes out, and from then on the chip does not answer; the
// hint names the 12 V pulse, after a power cycle too, until a fresh chip.
TEST_F(UpdiWorkflowTest, ResetPinToGpioThroughTheGuardLeavesTheChipUnreachable)
{
    dialog.edits.push_back([](ModernFuseModel& model) {
        const std::size_t fuse = FuseIndex(model, "fuse5");
        EXPECT_LT(fuse, model.Fuses().size()) << "no fuse5";
        return fuse < model.Fuses().size() &&
               model.SetSetting(fuse, testing::SettingIndex(model.Fuses()[fuse], "rstpincfg"), 0);  // GPIO
    });
    view.answers = {true, true};  // the guard's warning, the write
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 2u) << Context();
    EXPECT_NE(view.questions[0].find("syscfg0 0xf6 -> 0xf2"), std::string::npos) << view.questions[0];
    EXPECT_NE(view.questions[0].find("only a 12 V pulse on the pin brings it back"), std::string::npos)
        << view.questions[0];
    EXPECT_EQ(view.questions[1], "Write syscfg0 to chip.\nsyscfg0 0xf6 -> 0xf2\nAre you sure?");
    // The write ended with the reset that gave the pin away: the read after
    // it already finds the chip deaf.
    EXPECT_TRUE(FailedWith("only a 12 V pulse on it")) << Context();

    RestartBoard();  // a power cycle
    view.messages.clear();
    view.messageDetails.clear();
    form->Button_AutoDetectClick();
    EXPECT_TRUE(FailedWith("does not answer on its UPDI pin")) << Context();

    RestartBoard(/*fresh=*/true);
    ExpectAutoDetectFinds("t1614", "t1614", "0x1e9422");
}

}  // namespace
}  // namespace velmora
