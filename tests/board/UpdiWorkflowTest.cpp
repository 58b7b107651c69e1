// Velmora's chip operations with Debian's avrdude 7.1 and its serialupdi
// programmer against the board's serial UPDI adapter with an ATtiny1614:
// the program folder holds the system's avrdude.conf and avrdude.exe as a
// link to /usr/bin/avrdude, the programmer is "serialupdi", the port the
// board's terminal. Direct avrdude runs around Velmora's show what the chip
// holds, and put it into the states a user meets: locked, or with its reset
// pin taken from the UPDI. Each test has its own folder, board and terminal.
//
// A run takes a fraction of a second (mostly avrdude's own drains), one
// against a deaf chip about three.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "buffers/MemoryBuffer.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"
#include "tests/board/VelmoraOnBoard.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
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

class UpdiWorkflowTest : public testing::VelmoraOnBoardTest {
protected:
    void SetUp() override
    {
        VelmoraOnBoardTest::SetUp();
        if (HasFatalFailure())
            return;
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

// A locked chip (lock bits written directly): Velmora's read fails, loads
// nothing, and the hint says the chip is locked and a chip erase unlocks
// it; Erase Chip does, and the chip reads again.
TEST_F(UpdiWorkflowTest, ALockedChipFailsWithTheLockHintUntilEraseChip)
{
    ASSERT_EQ(Direct("-U lock:w:0x3a:m"), 0) << folder->ReadFile("direct.log");
    const Bytes shown = Pattern(700, 0x1234);
    Fill(FlashBuffer, shown);
    ReadFlash();
    EXPECT_TRUE(FailedWith("the chip is locked")) << Context();
    EXPECT_TRUE(FailedWith("Erase Chip unlocks it")) << Context();
    EXPECT_TRUE(Holds(FlashBuffer, shown));

    view.messages.clear();
    view.messageDetails.clear();
    EraseChip();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_EQ(ReadDirectly("lock"), Bytes{0xC5});
    ReadFlash();
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
}

// The reset pin set to GPIO (SYSCFG0 written directly) takes the UPDI pin:
// Velmora's runs fail with the hint that names the 12 V pulse, also after
// a power cycle, until the chip is replaced.
TEST_F(UpdiWorkflowTest, AChipWhoseResetPinTookTheUpdiNamesTheTwelveVoltPulse)
{
    ASSERT_EQ(Direct("-U fuse5:w:0xf2:m"), 0) << folder->ReadFile("direct.log");
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a power cycle" : "the next session");
        if (restarted)
            RestartBoard();
        view.messages.clear();
        view.messageDetails.clear();
        form->Button_AutoDetectClick();
        EXPECT_TRUE(FailedWith("does not answer on its UPDI pin")) << Context();
        EXPECT_TRUE(FailedWith("only a 12 V pulse on it")) << Context();
    }
    RestartBoard(/*fresh=*/true);
    view.messages.clear();
    form->Button_AutoDetectClick();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_EQ(SelectedPartId(), "t1614");
}

}  // namespace
}  // namespace velmora
