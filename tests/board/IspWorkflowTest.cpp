// Velmora's fuse, lock and erase workflow with Debian's avrdude 7.1 against
// the ISP board (an Arduino running ArduinoISP with an ATmega328P behind
// it), on the fixture of VelmoraOnBoard.h: programmer "stk500v1", "-b 19200"
// in the additional parameters, the board's terminal as the port. Direct
// avrdude runs around Velmora's show what the chip holds. Each test has its
// own folder, board and terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "app/MainWindowLogic.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "fuses/LockFuseBits.h"
#include "fuses/LockFuseDialog.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"
#include "tests/board/VelmoraOnBoard.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::BootLoader;
using testing::FakeMainView;
using testing::Fill;
using testing::Holds;
using testing::Pattern;
using testing::ProgramFolder;
using testing::ReadWhole;
using testing::RunAvrdudeDirectly;
using testing::SimulatedBoard;

constexpr const char* kDirect = "-c stk500v1 -b 19200 -p m328p -D -q";
constexpr const char* kRunFailed = "AvrDude operation has failed!";
constexpr const char* kWriteFuses = "Write fuse-bytes to chip.\nAre you sure?";
constexpr std::int32_t kEepromSize = 0x400;

// The byte memories of an ATmega328P in the order the dialog shows them.
constexpr std::array<ByteMemory, 4> kShown = {kLockByte, kEfuseByte, kHfuseByte, kLfuseByte};
struct ChipBytes {
    int lock, efuse, hfuse, lfuse;
    bool operator==(const ChipBytes&) const = default;
};
constexpr ChipBytes kFactory = {0xFF, 0xFF, 0xD9, 0x62};

// The fuse dialog as the workflow drives it: what it was shown, and the
// user's edit and choice when it is shown.
class EditingFuseDialog : public LockFuseDialog {
public:
    void ResetColumns() override { shown.clear(); }
    void HideGroup(ByteMemory) override {}
    void ShowByteBits(ByteMemory memory, int value) override { shown.emplace_back(memory, value); }
    bool ShowModal() override
    {
        ++modalShows;
        if (!edit)
            return false;  // closed without a change
        edit();
        edit = nullptr;
        return true;  // "WRITE to chip !"
    }

    [[nodiscard]] ChipBytes Shown() const
    {
        ChipBytes bytes{-1, -1, -1, -1};
        for (const auto& [memory, value] : shown) {
            if (memory == kLockByte)
                bytes.lock = value;
            else if (memory == kEfuseByte)
                bytes.efuse = value;
            else if (memory == kHfuseByte)
                bytes.hfuse = value;
            else if (memory == kLfuseByte)
                bytes.lfuse = value;
        }
        return bytes;
    }

    std::vector<std::pair<ByteMemory, int>> shown;
    std::function<void()> edit;
    int modalShows = 0;
};

class IspWorkflowTest : public testing::VelmoraOnBoardTest {
protected:
    void SetUp() override
    {
        VelmoraOnBoardTest::SetUp();
        if (HasFatalFailure())
            return;
        form->SetLockFuseDialog(&dialog);
        board = std::make_unique<SimulatedBoard>(folder->Path() / "board", BootLoader::Isp);
        UseProgrammer("stk500v1");
        UseBoardPort();
        SelectPart("m328p");
        view.edits[Edit::AddUserParams] = "-b 19200";
    }

    // Opens "Fuses / Lock-bits"; with an edit, the user changes the bits and
    // writes, answering the questions with `answers`.
    void FuseDialog(std::function<void()> edit = nullptr, std::deque<bool> answers = {})
    {
        dialog.edit = std::move(edit);
        view.answers = std::move(answers);
        view.questions.clear();
        view.messages.clear();
        form->Button_FusesLocksClick();
    }

    // The four bytes by one direct avrdude run.
    ChipBytes DirectBytes()
    {
        std::string args = std::string(kDirect) + " -P " + board->Port();
        for (ByteMemory memory : kShown)
            args += " -U " + std::string(kByteMemoryNames[memory]) + ":r:direct-" +
                    std::string(kByteMemoryNames[memory]) + ".txt:h";
        EXPECT_EQ(RunAvrdudeDirectly(args, "direct.log"), 0) << folder->ReadFile("direct.log") << board->Log();
        auto value = [this](ByteMemory memory) {
            const std::string text = folder->ReadFile("direct-" + std::string(kByteMemoryNames[memory]) + ".txt");
            return text.empty() ? -1 : std::stoi(text, nullptr, 16);
        };
        return {value(kLockByte), value(kEfuseByte), value(kHfuseByte), value(kLfuseByte)};
    }

    // A memory by a direct raw read; the tool leaves out the Flash's
    // trailing 0xFF bytes, so it is padded back to `size`.
    std::vector<std::uint8_t> DirectRead(const std::string& memory, std::size_t size)
    {
        const int status = RunAvrdudeDirectly(std::string(kDirect) + " -P " + board->Port() + " -U " + memory +
                                                  ":r:direct-" + memory + ".bin:r",
                                              "direct.log");
        EXPECT_EQ(status, 0) << folder->ReadFile("direct.log") << board->Log();
        const std::string bytes = folder->ReadFile("direct-" + memory + ".bin");
        std::vector<std::uint8_t> result(bytes.begin(), bytes.end());
        result.resize(size, 0xFF);
        return result;
    }

    void EraseChip()
    {
        view.answers = {true};
        view.messages.clear();
        form->Button_EraseClick();
        EXPECT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
        EXPECT_TRUE(view.messages.empty()) << Context();
    }

    [[nodiscard]] bool HintsHave(const std::string& text) const
    {
        for (const std::string& line : view.hintLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    EditingFuseDialog dialog;
};

// The dialog shows what the tool reads; a change of EESAVE writes hfuse and
// nothing else, and the dialog shows the new value when opened again. Then
// lfuse and efuse in one write.
TEST_F(IspWorkflowTest, FuseDialogShowsTheChipAndWritesOnlyTheChangedBytes)
{
    FuseDialog();
    ASSERT_TRUE(view.messages.empty()) << Context();
    EXPECT_EQ(dialog.Shown(), DirectBytes());
    EXPECT_EQ(dialog.Shown(), kFactory);

    FuseDialog([] { EditedBytes[kHfuseByte] &= ~0x08; }, {true});  // EESAVE programmed
    EXPECT_EQ(view.questions, (std::vector<std::string>{kWriteFuses})) << Context();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_NE(view.LogText().find("-U hfuse:w:0xd1:m"), std::string::npos) << Context();
    EXPECT_EQ(view.LogText().find("lfuse:w"), std::string::npos) << Context();
    EXPECT_EQ(DirectBytes(), (ChipBytes{0xFF, 0xFF, 0xD1, 0x62}));

    FuseDialog();
    EXPECT_EQ(dialog.Shown(), (ChipBytes{0xFF, 0xFF, 0xD1, 0x62}));

    // CKOUT programmed, brown-out detection at 2.7 V: no bit the guard warns about.
    FuseDialog(
        [] {
            EditedBytes[kLfuseByte] = 0x22;
            EditedBytes[kEfuseByte] = 0xFD;
        },
        {true});
    EXPECT_EQ(view.questions, (std::vector<std::string>{kWriteFuses})) << Context();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_EQ(DirectBytes(), (ChipBytes{0xFF, 0xFD, 0xD1, 0x22}));
}

// A lock byte write through the guard's two questions locks the chip (LB
// mode 3: the Flash reads as 0xFF); Erase Chip erases it and unlocks it.
TEST_F(IspWorkflowTest, LockBitsAreWrittenThroughTheGuardAndEraseChipLiftsThem)
{
    const std::vector<std::uint8_t> program = Pattern(300, 0x10c);
    WriteFlash(program);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();

    FuseDialog([] { EditedBytes[kLockByte] = 0xFC; }, {true, true});
    ASSERT_EQ(view.questions.size(), 2u) << Context();
    EXPECT_NE(view.questions[0].find("Warning! This write can lock you out of the chip."), std::string::npos);
    EXPECT_EQ(view.questions[1], "Write lock-byte to chip.\nAre you sure?");
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_EQ(DirectBytes(), (ChipBytes{0xFC, 0xFF, 0xD9, 0x62}));

    view.radios[Radio::ReadFlash] = 1;
    form->Button_RdFlashClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(std::all_of(FlashBuffer.bytes, FlashBuffer.bytes + FlashBuffer.loadedLength,
                            [](std::uint8_t b) { return b == 0xFF; }));

    EraseChip();
    EXPECT_NE(view.LogText().find("erasing chip"), std::string::npos) << Context();
    EXPECT_EQ(DirectBytes(), kFactory);
    const std::vector<std::uint8_t> flash = DirectRead("flash", 0x8000);
    EXPECT_TRUE(std::all_of(flash.begin(), flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    FuseDialog();
    EXPECT_EQ(dialog.Shown().lock, 0xFF);
}

// Velmora writes with -D: a second image over the first fails verification,
// the chip holds the AND of both and the hint says to erase first. After
// Erase Chip the same write goes in and reads back.
TEST_F(IspWorkflowTest, SecondImageWithoutEraseFailsUntilEraseChip)
{
    const std::vector<std::uint8_t> first = Pattern(400, 0xf1);
    const std::vector<std::uint8_t> second = Pattern(400, 0x5ec);
    WriteFlash(first);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();

    view.messages.clear();
    WriteFlash(second);
    EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Gray) << Context();
    EXPECT_TRUE(HintsHave("must be erased first: press Erase Chip, then Write Flash again.")) << Context();
    const std::vector<std::uint8_t> flash = DirectRead("flash", 400);
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(flash[i], first[i] & second[i]) << "byte " << i;

    EraseChip();
    view.messages.clear();
    WriteFlash(second);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
    Fill(FlashBuffer, Pattern(900, 7));  // replaced by the read
    view.radios[Radio::ReadFlash] = 1;
    form->Button_RdFlashClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    std::vector<std::uint8_t> expected = second;
    expected.resize(static_cast<std::size_t>(FlashBuffer.loadedLength), 0xFF);
    EXPECT_TRUE(Holds(FlashBuffer, expected));
}

// The guard end to end, for each fuse that takes the chip's reset pin: No
// writes nothing; Yes and Yes writes it, the chip no longer enters
// programming mode from the next run on (AutoDetect fails with the hint
// that says so), also after the board was unplugged, until it gets a new
// chip; the chip history holds the bytes from before the write.
struct Brick {
    const char* name;
    std::uint8_t hfuse;
    const char* warned;  // the guard's line for the bit
};

void PrintTo(const Brick& brick, std::ostream* out) { *out << brick.name; }

class IspBrickTest : public IspWorkflowTest, public ::testing::WithParamInterface<Brick> {};

TEST_P(IspBrickTest, GuardNoLeavesTheChipAndYesBricksItUntilFresh)
{
    const Brick brick = GetParam();
    FuseDialog([&] { EditedBytes[kHfuseByte] = brick.hfuse; }, {false});
    ASSERT_EQ(view.questions.size(), 1u) << Context();
    EXPECT_NE(view.questions[0].find(brick.warned), std::string::npos) << view.questions[0];
    EXPECT_EQ(view.LogText().find("hfuse:w"), std::string::npos) << Context();
    EXPECT_EQ(DirectBytes(), kFactory);

    FuseDialog([&] { EditedBytes[kHfuseByte] = brick.hfuse; }, {true, true});
    ASSERT_EQ(view.questions.size(), 2u) << Context();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_NE(view.LogText().find("1 byte of hfuse verified"), std::string::npos) << Context();

    // The history keeps the bytes read before the write, and those written.
    std::string before;
    std::string written;
    for (const ChipHistory::Entry& entry : form->History().Entries())
        if (entry.memory == ChipHistory::kFuseMemory)
            (entry.written ? written : before) = ReadWhole(entry.path);
    EXPECT_NE(before.find("hfuse: 0xd9"), std::string::npos) << before;
    EXPECT_NE(before.find("lfuse: 0x62"), std::string::npos) << before;
    char writtenLine[16];
    std::snprintf(writtenLine, sizeof writtenLine, "hfuse: 0x%02x", static_cast<unsigned>(brick.hfuse));
    EXPECT_NE(written.find(writtenLine), std::string::npos) << written;

    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "the next run");
        if (restarted) {
            board->Restart();
            UseBoardPort();
        }
        view.messages.clear();
        form->Button_AutoDetectClick();
        EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
        EXPECT_NE(view.LogText().find("device signature = 0x000000"), std::string::npos) << Context();
        EXPECT_TRUE(HintsHave("it does not enter programming mode")) << Context();
        EXPECT_TRUE(HintsHave("only a high-voltage programmer brings it back")) << Context();
    }

    board->Restart(/*fresh=*/true);
    UseBoardPort();
    view.messages.clear();
    form->Button_AutoDetectClick();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_EQ(DirectBytes(), kFactory);
}

INSTANTIATE_TEST_SUITE_P(ResetPinTaken, IspBrickTest,
                         ::testing::Values(Brick{"Rstdisbl", 0x59, "RSTDISBL programmed"},
                                           Brick{"Dwen", 0x99, "DWEN programmed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock: CKDIV8 and SUT change the speed and the start-up time, and the
// write asks only its usual question; the chip answers after it (at 8 MHz
// without CKDIV8). CKSEL set to an external clock, which the board does not
// have, or to the 128 kHz oscillator, too slow for ArduinoISP's serial
// clock, warns and names the source; No goes back to the dialog and writes
// nothing, Yes and Yes leaves a chip that no longer answers.
struct ClockChange {
    const char* name;
    std::uint8_t lfuse;
    const char* warned;  // the guard's line, or null: no warning
};

void PrintTo(const ClockChange& change, std::ostream* out) { *out << change.name; }

class IspClockTest : public IspWorkflowTest, public ::testing::WithParamInterface<ClockChange> {};

TEST_P(IspClockTest, OnlyASourceTheBoardMustGiveWarns)
{
    const ClockChange change = GetParam();
    if (change.warned != nullptr) {
        FuseDialog([&] { EditedBytes[kLfuseByte] = change.lfuse; }, {false});
        ASSERT_EQ(view.questions.size(), 1u) << Context();
        EXPECT_NE(view.questions[0].find(change.warned), std::string::npos) << view.questions[0];
        // Back in the dialog, which the user closes this time.
        EXPECT_EQ(dialog.modalShows, 2);
        EXPECT_EQ(view.LogText().find("lfuse:w"), std::string::npos) << Context();
        EXPECT_EQ(DirectBytes(), kFactory);
    }

    FuseDialog([&] { EditedBytes[kLfuseByte] = change.lfuse; },
               change.warned != nullptr ? std::deque<bool>{true, true} : std::deque<bool>{true});
    ASSERT_EQ(view.questions.size(), change.warned != nullptr ? 2u : 1u) << Context();
    EXPECT_EQ(view.questions.back(), kWriteFuses);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_NE(view.LogText().find("1 byte of lfuse verified"), std::string::npos) << Context();

    view.messages.clear();
    form->Button_AutoDetectClick();
    if (change.warned == nullptr) {
        EXPECT_TRUE(view.messages.empty()) << Context();
        EXPECT_EQ(DirectBytes(), (ChipBytes{0xFF, 0xFF, 0xD9, change.lfuse}));
    } else {
        EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
        EXPECT_NE(view.LogText().find("device signature = 0x000000"), std::string::npos) << Context();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lfuse, IspClockTest,
    ::testing::Values(ClockChange{"Ckdiv8Unprogrammed", 0xE2, nullptr},
                      ClockChange{"SutChanged", 0x52, nullptr},
                      ClockChange{"ExternalClock", 0x60, "CKSEL3..0 0010 -> 0000: the clock source becomes an "
                                                         "external clock signal on the clock input pin"},
                      ClockChange{"Internal128kHz", 0x63, "CKSEL3..0 0010 -> 0011: the clock source becomes the "
                                                          "internal 128 kHz oscillator"}),
    [](const auto& info) { return std::string(info.param.name); });

// SPIEN unchecked: the guard warns, and after Yes and Yes the chip itself
// refuses (SPIEN cannot be changed over ISP), so the run fails and the chip
// still answers with SPIEN programmed.
TEST_F(IspWorkflowTest, SpienUnprogrammedIsRefusedByTheChip)
{
    FuseDialog([] { EditedBytes[kHfuseByte] |= 0x20; }, {true, true});
    ASSERT_EQ(view.questions.size(), 2u) << Context();
    EXPECT_NE(view.questions[0].find("SPIEN unprogrammed"), std::string::npos) << view.questions[0];
    EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
    EXPECT_NE(view.LogText().find("device 0xd9 != input 0xf9"), std::string::npos) << Context();
    EXPECT_EQ(DirectBytes(), kFactory);
}

// EEPROM written and read back through the programmer. ArduinoISP places
// avrdude 7.1's EEPROM blocks at twice their address, so what was written
// reads back in place and again from 512 on.
TEST_F(IspWorkflowTest, EepromIsWrittenAndReadBack)
{
    const std::vector<std::uint8_t> data = Pattern(256, 0xee);
    Fill(EepromBuffer, data);
    view.radios[Radio::WriteEeprom] = 0;
    view.answers = {true};
    form->Button_WrEepromClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_TRUE(view.messages.empty()) << Context();

    Fill(EepromBuffer, Pattern(kEepromSize, 0x77));  // replaced by the read
    view.radios[Radio::ReadEeprom] = 1;
    form->Button_RdEepromClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    std::vector<std::uint8_t> expected(kEepromSize, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin());
    std::copy(data.begin(), data.end(), expected.begin() + 512);
    EXPECT_TRUE(Holds(EepromBuffer, expected));
}

}  // namespace
}  // namespace velmora
