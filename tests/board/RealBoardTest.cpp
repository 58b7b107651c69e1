// Velmora's chip operations with Debian's avrdude 7.1, unmodified, against a
// simulated Arduino Uno (tests/board): the program folder holds the system's
// avrdude.conf and avrdude.exe as a link to /usr/bin/avrdude, the programmer
// is "arduino" and the port is the board's pseudo-terminal. Each test has its
// own folder, board and terminal, so the tests run side by side.
//
// The tool needs real time here (a signature read takes about a second, a
// whole Flash read about five), so the runner's pauses really wait, but only
// while the tool runs: a pause returns as soon as the tool has ended. The
// runner's own time limit is never waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "app/MainWindowLogic.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "fuses/FuseWorkflow.h"
#include "fuses/LockFuseDialog.h"
#include "fuses/LockFuseBits.h"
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

constexpr const char* kTool = "/usr/bin/avrdude";
constexpr const char* kConf = "/etc/avrdude.conf";
constexpr std::int32_t kFlashSize = 0x8000;
constexpr std::int32_t kEepromSize = 0x400;
constexpr std::int32_t kOptibootStart = 0x7E00;
constexpr const char* kRunFailed = "AvrDude operation has failed!";

// The first data record of a boot loader's Intel HEX file: its address and bytes.
std::pair<std::int32_t, std::vector<std::uint8_t>> FirstRecord(const std::string& hexFile)
{
    std::ifstream in(hexFile);
    std::string line;
    std::getline(in, line);
    auto byteAt = [&line](std::size_t i) {
        return static_cast<std::uint8_t>(std::stoi(line.substr(1 + 2 * i, 2), nullptr, 16));
    };
    const std::size_t count = byteAt(0);
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < count; ++i)
        data.push_back(byteAt(4 + i));
    return {byteAt(1) << 8 | byteAt(2), data};
}

class RecordingFuseDialog : public LockFuseDialog {
public:
    void ResetColumns() override {}
    void HideGroup(ByteMemory memory) override { hidden.push_back(memory); }
    void ShowByteBits(ByteMemory memory, int value) override { shown.emplace_back(memory, value); }
    void ShowReadOnlyNotice(const std::string& text) override { notices.push_back(text); }
    bool ShowModal() override
    {
        ++modalShows;
        // The user closes the dialog without writing, unless the test makes
        // an edit: then "WRITE to chip !", once.
        if (!edit)
            return false;
        edit();
        edit = nullptr;
        return true;
    }

    std::vector<ByteMemory> hidden;
    std::vector<std::pair<ByteMemory, int>> shown;
    std::vector<std::string> notices;
    std::function<void()> edit;
    int modalShows = 0;
};

class RealBoardTest : public testing::VelmoraOnBoardTest {
protected:
    void SetUp() override
    {
        VelmoraOnBoardTest::SetUp();
        if (HasFatalFailure())
            return;
        form->SetLockFuseDialog(&fuseDialog);
    }

    // A board of its own for the test, Velmora set to it: programmer
    // "arduino", the board's terminal as the port, the given part.
    void UseBoard(BootLoader loader, const std::string& part = "m328p", const std::string& params = "")
    {
        const std::string loaderPath = testing::BootLoaderPath(loader);
        ASSERT_TRUE(loader == BootLoader::None || fs::exists(loaderPath))
            << loaderPath << " is missing (Debian's arduino-core-avr)";
        board = std::make_unique<SimulatedBoard>(folder->Path() / "board", loader);
        UseProgrammer("arduino");
        UseBoardPort();
        SelectPart(part);
        view.edits[Edit::AddUserParams] = params;
    }

    // A part id typed into the list's edit field instead of picked.
    void TypePart(const std::string& id)
    {
        view.combos[Combo::McuType].index = -1;
        view.combos[Combo::McuType].text = id;
        form->ComboBox_McuTypeChange();
    }

    // avrdude run directly against the same board, around Velmora.
    std::vector<std::uint8_t> ReadDirectly(const std::string& memory, const std::string& params = "")
    {
        const std::string file = "direct-" + memory + ".bin";
        const int status = RunAvrdudeDirectly("-c arduino -P " + board->Port() + " -p m328p " + params +
                                                  " -D -q -U " + memory + ":r:" + file + ":r",
                                              "direct.log");
        EXPECT_EQ(status, 0) << folder->ReadFile("direct.log");
        const std::string bytes = folder->ReadFile(file);
        return {bytes.begin(), bytes.end()};
    }

    RecordingFuseDialog fuseDialog;
};

TEST_F(RealBoardTest, AutoDetectSelectsTheBoardsPart)
{
    UseBoard(BootLoader::Optiboot);
    // From a part the chip is not, and from its own.
    for (const char* start : {"m8", "m328p"})
        ExpectAutoDetectFinds(start, "m328p", "0x1e950f");
}

// Write, then read back: the bytes are on the board (a direct avrdude read
// after the board was unplugged and plugged in shows them), and Velmora's
// read of the whole Flash equals that direct read.
TEST_F(RealBoardTest, WriteFlashThenReadFlashAgreesWithADirectRead)
{
    UseBoard(BootLoader::Optiboot);
    // Short of the boot section: a write over it silences Optiboot.
    const std::vector<std::uint8_t> program = Pattern(1500, 0x5eed);
    Fill(FlashBuffer, program);
    view.radios[Radio::WriteFlash] = 0;
    view.answers = {true};
    form->Button_WrFlashClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_TRUE(view.messages.empty()) << Context();
    EXPECT_NE(view.LogText().find("1500 bytes of flash verified"), std::string::npos) << Context();

    board->Restart();
    view.combos[Combo::Port].text = board->Port();
    form->ComboBox_PortChange();
    const std::vector<std::uint8_t> direct = ReadDirectly("flash");
    ASSERT_EQ(direct.size(), static_cast<std::size_t>(kFlashSize));
    EXPECT_TRUE(std::equal(program.begin(), program.end(), direct.begin()));
    EXPECT_TRUE(std::all_of(direct.begin() + 1500, direct.begin() + kOptibootStart,
                            [](std::uint8_t b) { return b == 0xFF; }));
    const auto [loaderAddress, loaderBytes] = FirstRecord(testing::BootLoaderPath(BootLoader::Optiboot));
    ASSERT_EQ(loaderAddress, kOptibootStart);
    EXPECT_TRUE(std::equal(loaderBytes.begin(), loaderBytes.end(), direct.begin() + kOptibootStart));

    ExpectReadFlashGives(direct);
}

// The read-back trap: the Flash read through the loader holds the loader
// too, and a write of it back through the loader would overwrite the loader
// while it runs. Velmora stops before that run with its question; the
// default writes nothing, and "Write below the boot section" writes and
// verifies the program alone, after which the loader still answers.
TEST_F(RealBoardTest, AReadBackImageIsWrittenOnlyBelowTheBootSection)
{
    UseBoard(BootLoader::Optiboot);
    const std::vector<std::uint8_t> program = Pattern(1500, 0xfeed);
    Fill(FlashBuffer, program);
    view.radios[Radio::WriteFlash] = 0;
    view.answers = {true};
    form->Button_WrFlashClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();

    view.radios[Radio::ReadFlash] = 1;
    form->Button_RdFlashClick();
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_EQ(FlashBuffer.loadedLength, kFlashSize) << Context();
    // The user changes a byte of the program, then writes the buffer back.
    FlashBuffer.bytes[700] = static_cast<std::uint8_t>(~FlashBuffer.bytes[700]);
    std::vector<std::uint8_t> expected(FlashBuffer.bytes, FlashBuffer.bytes + kFlashSize);
    const std::string logBefore = folder->ReadFile("velmora3.log");

    // Return or Escape: the default answer, nothing runs.
    view.questions.clear();
    view.answers = {false};
    form->Button_WrFlashClick();
    // Without the question the next click would overwrite the loader.
    ASSERT_EQ(view.choiceButtons.size(), 1u) << view.questions.back();
    EXPECT_TRUE(view.questions[0].starts_with("The Flash buffer reaches into the boot section: it holds bytes "
                                              "other than 0xFF from 0x7E00 to 0x7"))
        << view.questions[0];
    EXPECT_NE(view.questions[0].find("the boot section of the ATmega328P can start as low as 0x7000"),
              std::string::npos);
    EXPECT_EQ(view.choiceButtons.back(),
              (std::pair<std::string, std::string>{"Write below the boot section", "Do not write"}));
    EXPECT_EQ(folder->ReadFile("velmora3.log"), logBefore);

    view.questions.clear();
    view.answers = {true};
    form->Button_WrFlashClick();
    ASSERT_EQ(view.questions.size(), 1u);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_NE(view.LogText().find("1500 bytes of flash verified"), std::string::npos) << Context();

    // On the chip: the changed program, the loader as it was; and the loader
    // answers.
    board->Restart();
    view.combos[Combo::Port].text = board->Port();
    form->ComboBox_PortChange();
    const std::vector<std::uint8_t> direct = ReadDirectly("flash");
    ASSERT_EQ(direct.size(), static_cast<std::size_t>(kFlashSize));
    const auto difference = std::mismatch(direct.begin(), direct.end(), expected.begin());
    EXPECT_TRUE(direct == expected) << "first difference at 0x" << std::hex << (difference.first - direct.begin())
                                    << ": 0x" << (difference.first == direct.end() ? 0 : *difference.first)
                                    << " read directly, 0x"
                                    << (difference.first == direct.end() ? 0 : *difference.second)
                                    << " in the buffer\n"
                                    << folder->ReadFile("direct.log") << Context();
}

TEST_F(RealBoardTest, WriteEepromThenReadItBack)
{
    // Optiboot has no EEPROM access; the older loader has, at 57600 Bd.
    UseBoard(BootLoader::AtmegaBoot, "m328p", "-b 57600");
    const std::vector<std::uint8_t> data = Pattern(512, 0xee);
    WriteEeprom(data);
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    ASSERT_TRUE(view.messages.empty()) << Context();

    board->Restart();
    UseBoardPort();
    std::vector<std::uint8_t> expected = data;
    expected.resize(kEepromSize, 0xFF);
    ExpectReadEepromGives(expected);
}

TEST_F(RealBoardTest, CalibrationAndSignatureShowTheBoardsSignature)
{
    UseBoard(BootLoader::Optiboot);
    form->Button_CalibSigClick();
    ASSERT_EQ(view.messages.size(), 1u) << Context();
    // Optiboot answers 0x00 to every byte it does not know, the calibration too.
    EXPECT_EQ(view.messages[0], "Signature: 0x1e,0x95,0xf\n\nCalibration: 0x0\n");
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Lime);
}

TEST_F(RealBoardTest, EraseRunsAndTheBoardAnswersAfterIt)
{
    UseBoard(BootLoader::Optiboot);
    view.answers = {true};
    form->Button_EraseClick();
    EXPECT_EQ(view.questions, (std::vector<std::string>{"Erase entire chip.\nAre you sure?"}));
    ASSERT_EQ(view.indicatorFill, IndicatorColour::Lime) << Context();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_NE(view.LogText().find("avrdude: erasing chip"), std::string::npos) << Context();
    EXPECT_NE(view.LogText().find(" -e"), std::string::npos) << Context();

    form->Button_CalibSigClick();
    ASSERT_EQ(view.messages.size(), 1u) << Context();
    EXPECT_TRUE(view.messages[0].starts_with("Signature: 0x1e,0x95,0xf\n")) << Context();
}

// The fuse dialog shows what a direct avrdude read of the same bytes gives,
// and hides the byte memories an ATmega328P lacks.
TEST_F(RealBoardTest, FuseDialogShowsTheBytesTheToolReads)
{
    UseBoard(BootLoader::Optiboot);
    form->Button_FusesLocksClick();
    EXPECT_TRUE(view.messages.empty()) << Context();
    EXPECT_EQ(fuseDialog.modalShows, 1) << Context();
    EXPECT_EQ(fuseDialog.hidden, (std::vector<ByteMemory>{kLockbitsByte, kFuseByte}));

    std::vector<std::pair<ByteMemory, int>> direct;
    std::string args = "-c arduino -P " + board->Port() + " -p m328p -D -q";
    for (ByteMemory memory : {kLockByte, kEfuseByte, kHfuseByte, kLfuseByte})
        args += " -U " + std::string(kByteMemoryNames[memory]) + ":r:direct-" +
                std::string(kByteMemoryNames[memory]) + ".txt:h";
    ASSERT_EQ(RunAvrdudeDirectly(args, "direct.log"), 0) << folder->ReadFile("direct.log");
    for (ByteMemory memory : {kLockByte, kEfuseByte, kHfuseByte, kLfuseByte}) {
        const std::string text = folder->ReadFile("direct-" + std::string(kByteMemoryNames[memory]) + ".txt");
        direct.emplace_back(memory, std::stoi(text, nullptr, 16));
    }
    EXPECT_EQ(fuseDialog.shown, direct);
}

// A boot loader answers 0x00 for every fuse and lock byte (both loaders):
// the dialog says these are not the chip's bytes, and a write from there
// asks nothing and runs nothing.
TEST_F(RealBoardTest, FusesReadThroughTheBootLoaderAreNotTheChips)
{
    for (const auto& [loader, params] : {std::pair{BootLoader::Optiboot, ""}, {BootLoader::AtmegaBoot, "-b 57600"}}) {
        SCOPED_TRACE(params);
        board.reset();
        UseBoard(loader, "m328p", params);
        fuseDialog = {};
        fuseDialog.edit = [] { EditedBytes[kLfuseByte] = 0xE2; };
        view.questions.clear();
        view.answers = {true, true};
        form->Button_FusesLocksClick();
        EXPECT_TRUE(view.messages.empty()) << Context();
        EXPECT_EQ(fuseDialog.shown, (std::vector<std::pair<ByteMemory, int>>{
                                        {kLockByte, 0}, {kEfuseByte, 0}, {kHfuseByte, 0}, {kLfuseByte, 0}}));
        EXPECT_EQ(fuseDialog.notices, (std::vector<std::string>{BootLoaderFuseNotice("arduino")}));
        EXPECT_EQ(fuseDialog.modalShows, 1);
        EXPECT_TRUE(view.questions.empty());
        EXPECT_EQ(view.LogText().find(":w:"), std::string::npos) << Context();
    }
}

// A part id typed that is not the chip on the board, or that the tool does
// not know: the run fails as the user sees it, and no earlier data is
// loaded as if it came from the chip.
TEST_F(RealBoardTest, AWrongPartTypedFailsAndLoadsNothing)
{
    UseBoard(BootLoader::Optiboot);
    for (const char* typed : {"m8", "zz9"}) {
        SCOPED_TRACE(typed);
        TypePart(typed);
        const std::vector<std::uint8_t> shown = Pattern(700, 0x1234);
        Fill(FlashBuffer, shown);
        folder->WriteFile("velmora1.tmp", std::string(900, 'x'));  // left by an earlier run
        view.messages.clear();
        view.radios[Radio::ReadFlash] = 1;
        form->Button_RdFlashClick();
        EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
        EXPECT_EQ(view.indicatorFill, IndicatorColour::Gray) << Context();
        EXPECT_TRUE(Holds(FlashBuffer, shown));

        view.messages.clear();
        form->Button_CalibSigClick();
        EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
        EXPECT_EQ(view.indicatorFill, IndicatorColour::Gray) << Context();
    }
}

// A terminal that opens but where nothing answers. avrdude's own retry count
// (-x attempts=1) keeps the wait to one attempt of about five seconds.
TEST_F(RealBoardTest, ATerminalThatNeverAnswersFails)
{
    UseBoard(BootLoader::None, "m328p", "-x attempts=1");
    const std::vector<std::uint8_t> shown = Pattern(300, 0x42);
    Fill(FlashBuffer, shown);
    view.radios[Radio::ReadFlash] = 1;
    form->Button_RdFlashClick();
    EXPECT_EQ(view.messages, (std::vector<std::string>{kRunFailed})) << Context();
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Gray) << Context();
    EXPECT_NE(view.LogText().find("not in sync"), std::string::npos) << Context();
    EXPECT_TRUE(Holds(FlashBuffer, shown));
    EXPECT_FALSE(launcher.Running());
}

}  // namespace
}  // namespace velmora
