#include "fuses/FuseWorkflow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "catalog/ConfScanner.h"
#include "catalog/PartMemoryInfo.h"
#include "catalog/ProgModes.h"
#include "catalog/Selections.h"
#include "fuses/BitNames.h"
#include "fuses/LockFuseBits.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/PosixToolLauncher.h"
#include "tool/ChipHistory.h"
#include "tool/Runner.h"
#include "tool/TextFile.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeMainView;
using testing::ProgramFolder;
using testing::ScriptedToolLauncher;

constexpr std::uint32_t kReadWrite = kReadFlag | kWriteFlag | 1;

std::string Name(ByteMemory memory) { return std::string(kByteMemoryNames[memory]); }

// The dialog without widgets: records what the workflow asks of it; its
// modal showing edits EditedBytes as the test wants.
class FakeLockFuseDialog : public LockFuseDialog {
public:
    void ResetColumns() override
    {
        calls.push_back("reset");
        showsThisUse = 0;
    }
    void HideGroup(ByteMemory memory) override { calls.push_back("hide " + Name(memory)); }
    void ShowByteBits(ByteMemory memory, int value) override
    {
        calls.push_back("show " + Name(memory) + " " + std::to_string(value));
    }
    void ShowReadOnlyNotice(const std::string& text) override { calls.push_back("notice " + text); }
    bool ShowModal() override
    {
        ++modalShows;
        // Shown again in the same use: after No to the guard's warning.
        if (showsThisUse++ > 0) {
            bytesShownAgain.push_back(EditedBytes);
            if (again.empty())
                return false;
            const bool press = again.front();
            again.pop_front();
            return press;
        }
        if (edit)
            edit();
        return pressWrite;
    }

    std::vector<std::string> calls;
    int modalShows = 0;
    int showsThisUse = 0;
    std::function<void()> edit;
    bool pressWrite = true;
    // The answers of the shows after No to the warning (Cancel when none
    // is left), and the bytes each of them showed.
    std::deque<bool> again;
    std::vector<std::array<std::uint8_t, kByteMemoryCount>> bytesShownAgain;
};

PartMemoryInfo MakePart(std::map<int, std::uint32_t> words)
{
    PartMemoryInfo part;
    part[kFlash] = 8192;
    part[kEeprom] = 512;
    for (const auto& [index, word] : words)
        part[index] = word;
    return part;
}

// An ATmega8: lock, hfuse and lfuse.
PartMemoryInfo M8Part() { return MakePart({{kLock, kReadWrite}, {kHfuse, kReadWrite}, {kLfuse, kReadWrite}}); }

std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// What both fixtures share: the workflow with the real runner over
// `Launcher` and the fake dialog, in a program folder, with the selections
// and the fuse bytes reset before and after every test.
template <class Launcher>
class FuseWorkflowFixture : public ::testing::Test {
protected:
    explicit FuseWorkflowFixture(const std::string& conf = {}, bool withTool = true) : folder(conf, withTool) {}

    void SetUp() override
    {
        ResetSelections();
        ResetFuseBytes();
        workflow.SetDialog(&dialog);
    }
    void TearDown() override
    {
        ResetSelections();
        ResetFuseBytes();
    }

    // The edit both chips are tried with: hfuse to 0xD8 and lfuse to 0xE4 in
    // the dialog, Yes to the question.
    void WriteHfuseD8AndLfuseE4()
    {
        dialog.edit = [] {
            EditedBytes[kHfuseByte] = 0xD8;
            EditedBytes[kLfuseByte] = 0xE4;
        };
        view.answers = {true};
        workflow.Button_FusesLocksClick();
    }

    ProgramFolder folder;
    FakeMainView view;
    Launcher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
    FuseWorkflow workflow{view, view, runner};
    FakeLockFuseDialog dialog;
};

// The workflow with the real runner over a scripted launcher that plays a
// small chip: "-U mem:r:file:h" writes the byte into the file, "-U
// mem:w:0xNN:m" changes it.
class FuseWorkflowTest : public FuseWorkflowFixture<ScriptedToolLauncher> {
protected:
    FuseWorkflowTest() : FuseWorkflowFixture("# no catalog needed\n", false) {}

    void SetUp() override
    {
        FuseWorkflowFixture::SetUp();
        ByteReadReport.clear();
        WriteNames.clear();
        WriteArgs.clear();
        view.labels[Label::CommandLine1] = "avrdude.exe -c usbasp -P usb -p m8";
        launcher.respond = [this](const std::vector<std::string>& arguments) { return PlayChip(arguments); };
        SelectPart(M8Part());
    }

    void SelectPart(const PartMemoryInfo& record)
    {
        part = record;
        CurrentPart = &part;
    }

    ScriptedToolLauncher::Run PlayChip(const std::vector<std::string>& arguments)
    {
        labelsAtStart.push_back(view.LabelCaption(Label::CommandLine2));
        ScriptedToolLauncher::Run run;
        for (const std::string& argument : arguments) {
            const auto first = argument.find(':');
            if (first == std::string::npos || argument.size() < first + 3 || argument[first + 2] != ':')
                continue;
            const std::string memory = argument.substr(0, first);
            const std::string rest = argument.substr(first + 3);
            const std::string file = rest.substr(0, rest.find(':'));
            if (argument[first + 1] == 'r') {
                operations.push_back("read " + memory);
                if (onRead)
                    onRead(memory, run);
                else
                    run.files[file] = Hex(chip[memory]) + "\n";
            } else if (argument[first + 1] == 'w') {
                operations.push_back("write " + memory);
                chip[memory] = static_cast<std::uint8_t>(std::stoul(file, nullptr, 16));
            }
        }
        return run;
    }

    [[nodiscard]] std::vector<std::string> Reads() const
    {
        std::vector<std::string> reads;
        for (const auto& operation : operations)
            if (operation.starts_with("read "))
                reads.push_back(operation.substr(5));
        return reads;
    }
    [[nodiscard]] int Writes() const
    {
        int writes = 0;
        for (const auto& operation : operations)
            writes += operation.starts_with("write ") ? 1 : 0;
        return writes;
    }

    PartMemoryInfo part;

    std::map<std::string, std::uint8_t> chip{{"lock", 0xFF}, {"lockbits", 0xFF}, {"fuse", 0xFF},
                                             {"efuse", 0xFF}, {"hfuse", 0xD9}, {"lfuse", 0xE1}};
    // Replaces the chip's answer to a read when set.
    std::function<void(const std::string& memory, ScriptedToolLauncher::Run& run)> onRead;
    std::vector<std::string> operations;
    std::vector<std::string> labelsAtStart;
};

TEST_F(FuseWorkflowTest, ReadsEditsAndWritesOnlyTheChangedFuses)
{
    WriteHfuseD8AndLfuseE4();

    EXPECT_THAT(dialog.calls, ElementsAre("reset", "show lock 255", "hide lockbits", "hide fuse", "hide efuse",
                                          "show hfuse 217", "show lfuse 225"));
    EXPECT_THAT(labelsAtStart, ElementsAre("-U lock:r:velmora1.tmp:h ", "-U hfuse:r:velmora1.tmp:h ",
                                           "-U lfuse:r:velmora1.tmp:h ", "-U hfuse:w:0xd8:m -U lfuse:w:0xe4:m"));
    EXPECT_EQ(ByteReadReport, "lock: 0xff\nhfuse: 0xd9\nlfuse: 0xe1\n");
    EXPECT_EQ(dialog.modalShows, 1);
    EXPECT_THAT(view.questions, ElementsAre("Write fuse-bytes to chip.\nAre you sure?"));
    EXPECT_EQ(WriteArgs, "-U hfuse:w:0xd8:m -U lfuse:w:0xe4:m");
    EXPECT_EQ(WriteNames, "hfuse,lfuse");
    EXPECT_THAT(view.LogText(), HasSubstr("Write hfuse,lfuse to chip..."));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(chip["hfuse"], 0xD8);
    EXPECT_EQ(chip["lfuse"], 0xE4);
    EXPECT_EQ(chip["lock"], 0xFF);
    // Nothing is read back after the write.
    EXPECT_EQ(operations.size(), 5u);
    EXPECT_EQ(ReadBytes[kHfuseByte], 0xD9);
    EXPECT_EQ(ReadBytes[kLfuseByte], 0xE1);
}

struct WriteCase {
    const char* label;
    PartMemoryInfo part;
    std::map<ByteMemory, std::uint8_t> edits;
    const char* question;
    const char* writeArgs;
    const char* writeNames;
};

// Named by its label in the test output instead of its bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

PartMemoryInfo SingleFusePart() { return MakePart({{kLock, kReadWrite}, {kFuse, kReadWrite}}); }
PartMemoryInfo AllSixPart()
{
    return MakePart({{kLock, kReadWrite}, {kLockbits, kReadWrite}, {kFuse, kReadWrite},
                     {kEfuse, kReadWrite}, {kHfuse, kReadWrite}, {kLfuse, kReadWrite}});
}
PartMemoryInfo ExtendedAndHighPart() { return MakePart({{kEfuse, kReadWrite}, {kHfuse, kReadWrite}}); }

class FuseWriteCaseTest : public FuseWorkflowTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(FuseWriteCaseTest, NamesAndWritesTheChangedBytes)
{
    const WriteCase& c = GetParam();
    SelectPart(c.part);
    dialog.edit = [&c] {
        for (const auto& [memory, value] : c.edits)
            EditedBytes[memory] = value;
    };
    view.answers = {true};

    workflow.Button_FusesLocksClick();

    EXPECT_THAT(view.questions, ElementsAre(std::string("Write ") + c.question + " to chip.\nAre you sure?"));
    EXPECT_EQ(WriteArgs, c.writeArgs);
    EXPECT_EQ(WriteNames, c.writeNames);
    EXPECT_EQ(labelsAtStart.back(), c.writeArgs);
    EXPECT_THAT(view.LogText(), HasSubstr(std::string("Write ") + c.writeNames + " to chip..."));
    for (const auto& [memory, value] : c.edits)
        EXPECT_EQ(chip[Name(memory)], value) << Name(memory);
    EXPECT_TRUE(view.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FuseWriteCaseTest,
    ::testing::Values(
        WriteCase{"OnlyLock", M8Part(), {{kLockByte, 0xFC}}, "lock-byte", "-U lock:w:0xfc:m", "lock"},
        WriteCase{"LockAndFuse", M8Part(), {{kLockByte, 0xFC}, {kHfuseByte, 0xD8}}, "lock- and fuse-bytes",
                  "-U hfuse:w:0xd8:m -U lock:w:0xfc:m", "hfuse,lock"},
        WriteCase{"SmallValue", M8Part(), {{kLfuseByte, 0x05}}, "fuse-bytes", "-U lfuse:w:0x05:m", "lfuse"},
        WriteCase{"SingleFuse", SingleFusePart(), {{kFuseByte, 0xDF}}, "fuse-byte", "-U fuse:w:0xdf:m", "fuse"},
        WriteCase{"SingleFuseLockOnly", SingleFusePart(), {{kLockByte, 0xFC}}, "lock-byte", "-U lock:w:0xfc:m",
                  "lock"},
        WriteCase{"AllSixInWriteOrder", AllSixPart(),
                  {{kLockByte, 0x01}, {kLockbitsByte, 0x02}, {kFuseByte, 0x03}, {kEfuseByte, 0x04},
                   {kHfuseByte, 0x05}, {kLfuseByte, 0x06}},
                  "lock- and fuse-bytes",
                  "-U fuse:w:0x03:m -U efuse:w:0x04:m -U hfuse:w:0x05:m -U lfuse:w:0x06:m -U lock:w:0x01:m "
                  "-U lockbits:w:0x02:m",
                  "fuse,efuse,hfuse,lfuse,lock,lockbits"},
        // The rules look at which memories the part has, not which byte changed.
        WriteCase{"EfuseOfAPartWithFuse", AllSixPart(), {{kEfuseByte, 0xFE}}, "fuse-byte", "-U efuse:w:0xfe:m",
                  "efuse"},
        WriteCase{"NoFuseNorLfuse", ExtendedAndHighPart(), {{kHfuseByte, 0xAB}}, "lock- and fuse-bytes",
                  "-U hfuse:w:0xab:m", "hfuse"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.label); });

TEST_F(FuseWorkflowTest, APartWithoutByteMemoriesRunsNothing)
{
    SelectPart(MakePart({}));
    workflow.Button_FusesLocksClick();

    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(dialog.modalShows, 0);
    EXPECT_THAT(dialog.calls, ElementsAre("reset", "hide lock", "hide lockbits", "hide fuse", "hide efuse",
                                          "hide hfuse", "hide lfuse"));
}

TEST_F(FuseWorkflowTest, AnUnreadableLockIsShownGrayedAndTheFusesStillRead)
{
    SelectPart(MakePart({{kLock, kWriteFlag | 1}, {kHfuse, kReadWrite}, {kLfuse, kReadWrite}}));
    view.answers = {true};

    workflow.Button_FusesLocksClick();

    EXPECT_THAT(view.messages, ElementsAre("'lock' byte is not readable for this microcontroller!"));
    EXPECT_THAT(Reads(), ElementsAre("hfuse", "lfuse"));
    EXPECT_EQ(dialog.calls.at(1), "show lock -1");
    EXPECT_EQ(dialog.modalShows, 1);
    EXPECT_EQ(ByteReadReport, "lock: ???\nhfuse: 0xd9\nlfuse: 0xe1\n");
    EXPECT_EQ(ReadBytes[kLockByte], 0);
}

// No tool run writes a byte that this use did not read: not one whose memory
// cannot be read, not one left from an earlier use, whatever the dialog hands
// back for it. Every other changed byte is written as before.
// Through a boot loader every fuse and lock byte reads 0x00: the dialog
// says these are not the chip's bytes and writes none of them, whatever the
// user does there. Any other programmer, or one byte that is not 0x00, is
// the usual use.
TEST_F(FuseWorkflowTest, ZerosReadThroughABootLoaderAreShownAsNotTheChipsAndNeverWritten)
{
    struct Row {
        const char* what;
        std::optional<std::uint32_t> modes;  // the programmer's prog_modes; nothing: the file says none
        std::uint8_t lfuse;
        bool notice;
    };
    const Row rows[] = {
        {"boot loader, all 0x00", kPmSpm, 0x00, true},
        {"boot loader, a real byte", kPmSpm, 0xE1, false},
        {"ISP programmer, all 0x00", kPmIsp | kPmTpi, 0x00, false},
        {"no modes, all 0x00", std::nullopt, 0x00, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CatalogDetails.Clear();
        CatalogDetails.programmers.push_back({{"loader"}, "", "", row.modes});
        ProgrammerId = "loader";
        chip = {{"lock", 0x00}, {"hfuse", 0x00}, {"lfuse", row.lfuse}};
        dialog.calls.clear();
        dialog.edit = [] { EditedBytes[kLfuseByte] = 0xE4; };
        operations.clear();
        view.questions.clear();
        view.answers = {true};
        workflow.Button_FusesLocksClick();
        CatalogDetails.Clear();

        const std::string notice = "notice " + BootLoaderFuseNotice("loader");
        EXPECT_EQ(std::count(dialog.calls.begin(), dialog.calls.end(), notice), row.notice ? 1 : 0);
        EXPECT_EQ(Writes(), row.notice ? 0 : 1);
        EXPECT_EQ(view.questions.size(), row.notice ? 0u : 1u);
    }
    EXPECT_EQ(BootLoaderFuseNotice("arduino"),
              "These are not the chip's fuse and lock bytes: the programmer arduino is a boot loader, which can "
              "neither read nor write them and answers 0x00 for every byte. Read or change them with an ISP "
              "programmer.");
}

TEST_F(FuseWorkflowTest, OnlyBytesReadInThisUseAreWritten)
{
    for (int unread = 0; unread < kByteMemoryCount; ++unread) {
        SCOPED_TRACE(Name(static_cast<ByteMemory>(unread)));
        PartMemoryInfo record = AllSixPart();
        record[kByteMemoryWord[static_cast<std::size_t>(unread)]] = kWriteFlag | 1;  // exists, no read opcode
        SelectPart(record);
        // A value from an earlier use that differs from the one the dialog gives.
        ReadBytes[static_cast<std::size_t>(unread)] = 0x42;
        dialog.edit = [] {
            for (auto& byte : EditedBytes)
                byte = static_cast<std::uint8_t>(byte ^ 0x01);
        };
        view.answers = {true, true};
        labelsAtStart.clear();

        workflow.Button_FusesLocksClick();

        ASSERT_FALSE(labelsAtStart.empty());
        const std::string& writeRun = labelsAtStart.back();
        EXPECT_EQ(writeRun.find("-U " + Name(static_cast<ByteMemory>(unread)) + ":w"), std::string::npos) << writeRun;
        for (int m = 0; m < kByteMemoryCount; ++m) {
            if (m != unread) {
                EXPECT_NE(writeRun.find("-U " + Name(static_cast<ByteMemory>(m)) + ":w"), std::string::npos)
                    << Name(static_cast<ByteMemory>(m)) << " in " << writeRun;
            }
        }
        EXPECT_EQ(ReadBytes[static_cast<std::size_t>(unread)], 0x42);
        // Put the chip back for the next row.
        chip = {{"lock", 0xFF}, {"lockbits", 0xFF}, {"fuse", 0xFF}, {"efuse", 0xFF}, {"hfuse", 0xD9}, {"lfuse", 0xE1}};
    }

    // A part whose only byte cannot be read: the dialog's change is no change.
    SelectPart(MakePart({{kLock, kWriteFlag | 1}}));
    dialog.edit = [] { EditedBytes[kLockByte] = 0x7F; };
    const int writesBefore = Writes();
    const std::size_t questionsBefore = view.questions.size();
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(Writes(), writesBefore);
    EXPECT_EQ(view.questions.size(), questionsBefore);
}

TEST_F(FuseWorkflowTest, CancelOrNoWritesNothing)
{
    dialog.edit = [] { EditedBytes[kHfuseByte] = 0xD8; };

    dialog.pressWrite = false;
    workflow.Button_FusesLocksClick();
    EXPECT_TRUE(view.questions.empty());

    dialog.pressWrite = true;
    view.answers = {false};
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(view.questions.size(), 1u);

    EXPECT_EQ(dialog.modalShows, 2);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(launcher.starts.size(), 6u);
    EXPECT_EQ(chip["hfuse"], 0xD9);
}

TEST_F(FuseWorkflowTest, ResultFilesAreParsedAsZeroXAndAtMostTwoDigits)
{
    struct Row {
        const char* text;
        bool read;
        int value;
    };
    const Row rows[] = {
        {"0xd9\n", true, 0xD9}, {"0x5\n", true, 0x05},  {"0x1ff\n", true, 0x1F}, {"0xAb,0x12\n", true, 0xAB},
        {"ff\n", false, 0},     {"", false, 0},         {" 0xd9\n", false, 0},  {"0XD9\n", false, 0},
        {"0xg1\n", false, 0},   {"x0d9\n", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("file \"") + row.text + "\"");
        onRead = [&row](const std::string&, ScriptedToolLauncher::Run& run) { run.files["velmora1.tmp"] = row.text; };
        ReadBytes[kHfuseByte] = 0x77;
        dialog.calls.clear();
        view.messages.clear();

        EXPECT_EQ(workflow.ReadByteMemory(kReadWrite, kHfuseByte), row.read);

        EXPECT_EQ(ReadBytes[kHfuseByte], row.read ? row.value : 0x77);
        if (row.read)
            EXPECT_THAT(dialog.calls, ElementsAre("show hfuse " + std::to_string(row.value)));
        else
            EXPECT_TRUE(dialog.calls.empty());
        EXPECT_TRUE(view.messages.empty());
    }
}

TEST_F(FuseWorkflowTest, AFileThatIsNotAByteEndsTheOperationSilently)
{
    onRead = [](const std::string&, ScriptedToolLauncher::Run& run) { run.files["velmora1.tmp"] = "ff\n"; };
    workflow.Button_FusesLocksClick();

    EXPECT_THAT(Reads(), ElementsAre("lock"));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(dialog.modalShows, 0);
}

TEST_F(FuseWorkflowTest, AFailedReadRunEndsTheOperation)
{
    onRead = [this](const std::string& memory, ScriptedToolLauncher::Run& run) {
        if (memory == "hfuse")
            run.stderrText = "avrdude: AVR device not responding\n";
        else
            run.files["velmora1.tmp"] = Hex(chip[memory]) + "\n";
    };
    workflow.Button_FusesLocksClick();

    EXPECT_THAT(Reads(), ElementsAre("lock", "hfuse"));
    EXPECT_THAT(view.messages, ElementsAre(kRunFailedMessage));
    EXPECT_EQ(dialog.modalShows, 0);
    EXPECT_EQ(dialog.calls.back(), "hide efuse");
}

// A tool that reports success but leaves no result file must not have the
// previous read's file taken for its byte.
TEST_F(FuseWorkflowTest, ALeftoverResultFileIsNeverTakenForTheNextByte)
{
    folder.WriteFile("velmora1.tmp", "0x12\n");
    onRead = [this](const std::string& memory, ScriptedToolLauncher::Run& run) {
        if (memory != "hfuse")
            run.files["velmora1.tmp"] = Hex(chip[memory]) + "\n";
    };

    workflow.Button_FusesLocksClick();

    EXPECT_THAT(Reads(), ElementsAre("lock", "hfuse"));
    EXPECT_THAT(view.messages, ElementsAre(CannotOpenFileMessage("velmora1.tmp")));
    EXPECT_THAT(dialog.calls, ElementsAre("reset", "show lock 255", "hide lockbits", "hide fuse", "hide efuse"));
    EXPECT_EQ(ReadBytes[kHfuseByte], 0);
    EXPECT_EQ(dialog.modalShows, 0);

    // The same for the very first read, with a file left from an earlier use.
    folder.WriteFile("velmora1.tmp", "0x12\n");
    onRead = [](const std::string&, ScriptedToolLauncher::Run&) {};
    view.messages.clear();
    workflow.Button_FusesLocksClick();
    EXPECT_THAT(view.messages, ElementsAre(CannotOpenFileMessage("velmora1.tmp")));
    EXPECT_EQ(ReadBytes[kLockByte], 0xFF);
}

TEST_F(FuseWorkflowTest, WithoutAChosenPartNothingRuns)
{
    CurrentPart = nullptr;
    workflow.Button_FusesLocksClick();

    EXPECT_THAT(view.messages, ElementsAre(kChoosePartMessage));
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(dialog.calls.empty());
}

TEST_F(FuseWorkflowTest, APartChangedDuringAWaitDoesNotChangeTheRun)
{
    const PartMemoryInfo other = MakePart({});
    onRead = [&](const std::string& memory, ScriptedToolLauncher::Run& run) {
        CurrentPart = &other;
        run.files["velmora1.tmp"] = Hex(chip[memory]) + "\n";
    };
    dialog.edit = [] { EditedBytes[kHfuseByte] = 0xD8; };
    view.answers = {true};

    workflow.Button_FusesLocksClick();

    EXPECT_THAT(Reads(), ElementsAre("lock", "hfuse", "lfuse"));
    EXPECT_THAT(view.questions, ElementsAre("Write fuse-bytes to chip.\nAre you sure?"));
    EXPECT_EQ(chip["hfuse"], 0xD8);
}

TEST_F(FuseWorkflowTest, AClickDuringAWaitIsIgnored)
{
    bool clicked = false;
    view.onProcessEvents = [&] {
        if (!clicked) {
            clicked = true;
            workflow.Button_FusesLocksClick();
        }
    };
    dialog.pressWrite = false;

    workflow.Button_FusesLocksClick();

    EXPECT_TRUE(clicked);
    EXPECT_THAT(Reads(), ElementsAre("lock", "hfuse", "lfuse"));
    EXPECT_EQ(std::count(dialog.calls.begin(), dialog.calls.end(), "reset"), 1);
    EXPECT_EQ(dialog.modalShows, 1);
    EXPECT_TRUE(view.messages.empty());
}


// The whole operation against the stand-in tool and the demo catalog, with
// the ATmega8 the simulated board holds by default (hfuse 0xD9, lfuse 0xE1).
class FuseWorkflowToolTest : public FuseWorkflowFixture<PosixToolLauncher> {
protected:
    void SetUp() override
    {
        FuseWorkflowFixture::SetUp();
        // The tool is a real process: the pauses must leave it time to run.
        view.realTimeScale = 0.05;

        ASSERT_GT(LoadCatalogSection("avrdude.conf", kPartHeader, std::nullopt, items, "part", &parts), 0);
        view.SetComboItems(Combo::McuType, items);
        int m8 = -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].starts_with("m8 "))
                m8 = static_cast<int>(i);
        ASSERT_GE(m8, 0);
        view.SetComboIndex(Combo::McuType, m8);
        ComboBox_McuTypeChange(view, parts);
        view.SetComboText(Combo::PgmType, "usbasp");
        ComboBox_PgmTypeChange(view);
        view.SetComboText(Combo::Port, "usb");
        ComboBox_PortChange(view);
        ASSERT_EQ(CurrentPart, parts[static_cast<std::size_t>(m8)].get());
    }

    // Reads the bytes again and shows what the dialog got, without writing.
    std::vector<std::string> ReadBack()
    {
        dialog.calls.clear();
        dialog.edit = nullptr;
        dialog.pressWrite = false;
        workflow.Button_FusesLocksClick();
        return dialog.calls;
    }

    std::vector<std::string> items;
    PartList parts;
};

TEST_F(FuseWorkflowToolTest, WritesTheChangedFusesToTheChip)
{
    WriteHfuseD8AndLfuseE4();

    EXPECT_THAT(dialog.calls, ElementsAre("reset", "show lock 255", "hide lockbits", "hide fuse", "hide efuse",
                                          "show hfuse 217", "show lfuse 225"));
    EXPECT_THAT(view.questions, ElementsAre("Write fuse-bytes to chip.\nAre you sure?"));
    EXPECT_EQ(WriteArgs, "-U hfuse:w:0xd8:m -U lfuse:w:0xe4:m");
    EXPECT_THAT(view.LogText(), HasSubstr("Write hfuse,lfuse to chip..."));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Lime);

    EXPECT_THAT(ReadBack(), ElementsAre("reset", "show lock 255", "hide lockbits", "hide fuse", "hide efuse",
                                        "show hfuse 216", "show lfuse 228"));
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FuseWorkflowToolTest, WritesOnlyTheLockByte)
{
    dialog.edit = [] { EditedBytes[kLockByte] = 0xFC; };
    // The ATmega8's lock bits: the guard's warning first.
    view.answers = {true, true};

    workflow.Button_FusesLocksClick();

    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_THAT(view.questions[0], HasSubstr("LB2 programmed"));
    EXPECT_EQ(view.questions[1], "Write lock-byte to chip.\nAre you sure?");
    EXPECT_EQ(WriteArgs, "-U lock:w:0xfc:m");
    EXPECT_THAT(view.LogText(), HasSubstr("Write lock to chip..."));
    EXPECT_TRUE(view.messages.empty());
    const auto calls = ReadBack();
    EXPECT_THAT(calls, ::testing::Contains("show lock 252"));
    EXPECT_THAT(calls, ::testing::Contains("show hfuse 217"));
}


// The brick guard on the parts' own bit-name tables: the chip holds the
// "before" bytes, the dialog edits them to "after".
struct GuardCase {
    const char* label;
    const char* partId;
    std::map<ByteMemory, std::pair<std::uint8_t, std::uint8_t>> bytes;  // before, after
    std::vector<std::string> named;  // texts the warning must hold
    std::size_t riskyLines;          // lines naming a bit
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.label; }

class BrickGuardTest : public FuseWorkflowTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    void SetUp() override
    {
        FuseWorkflowTest::SetUp();
        SelectPart(MakePart({{kLock, kReadWrite},
                             {kFuse, kReadWrite},
                             {kEfuse, kReadWrite},
                             {kHfuse, kReadWrite},
                             {kLfuse, kReadWrite}}));
        const GuardCase& c = GetParam();
        PartId = c.partId;
        SelectPartBitNames(c.partId);
        for (const auto& [memory, values] : c.bytes)
            chip[Name(memory)] = values.first;
        dialog.edit = [&c] {
            for (const auto& [memory, values] : c.bytes)
                EditedBytes[memory] = values.second;
        };
    }
    void TearDown() override
    {
        SelectPartBitNames("");
        FuseWorkflowTest::TearDown();
    }
};

TEST_P(BrickGuardTest, WarnsFirstAndNoWritesNothing)
{
    const GuardCase& c = GetParam();
    view.answers = {false};
    workflow.Button_FusesLocksClick();

    ASSERT_EQ(view.questions.size(), 1u);
    const std::string& warning = view.questions[0];
    // Asked as a warning: No is its default answer.
    EXPECT_THAT(view.warnings, ElementsAre(warning));
    EXPECT_TRUE(warning.starts_with("Warning! This write can lock you out of the chip.\n")) << warning;
    EXPECT_TRUE(warning.ends_with("\nGo on and write these bytes anyway?")) << warning;
    for (const std::string& text : c.named)
        EXPECT_THAT(warning, HasSubstr(text));
    std::size_t lines = 0;
    for (std::size_t at = warning.find("\n  "); at != std::string::npos; at = warning.find("\n  ", at + 1))
        ++lines;
    EXPECT_EQ(lines, c.riskyLines) << warning;
    EXPECT_EQ(Writes(), 0);
    for (const auto& [memory, values] : c.bytes)
        EXPECT_EQ(chip[Name(memory)], values.first);
}

TEST_P(BrickGuardTest, YesToBothQuestionsWrites)
{
    const GuardCase& c = GetParam();
    view.answers = {true, true};
    workflow.Button_FusesLocksClick();

    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_TRUE(view.questions[1].ends_with(" to chip.\nAre you sure?")) << view.questions[1];
    EXPECT_THAT(view.warnings, ElementsAre(view.questions[0]));  // the ordinary question is no warning
    for (const auto& [memory, values] : c.bytes)
        EXPECT_EQ(chip[Name(memory)], values.second) << Name(memory);
}

TEST_P(BrickGuardTest, NoToTheOrdinaryQuestionStillWritesNothing)
{
    view.answers = {true, false};
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(Writes(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealParts, BrickGuardTest,
    ::testing::Values(
        GuardCase{"m8_RSTDISBL", "m8", {{kHfuseByte, {0xD9, 0x59}}}, {"hfuse 0xD9 -> 0x59:", "RSTDISBL programmed: the reset pin becomes an I/O pin", "high-voltage"}, 1},
        GuardCase{"m328p_SPIEN", "m328p", {{kHfuseByte, {0xD9, 0xF9}}}, {"hfuse 0xD9 -> 0xF9:", "SPIEN unprogrammed: serial programming is disabled"}, 1},
        GuardCase{"m328p_DWEN", "m328p", {{kHfuseByte, {0xD9, 0x99}}}, {"hfuse 0xD9 -> 0x99:", "DWEN programmed: debugWIRE takes the reset pin"}, 1},
        // The Uno's crystal: one line for the source, none for CKDIV8 and SUT.
        GuardCase{"m328p_CKSEL", "m328p", {{kLfuseByte, {0x62, 0xFF}}}, {"lfuse 0x62 -> 0xFF:", "CKSEL3..0 0010 -> 1111: the clock source becomes a crystal or ceramic resonator on XTAL1 and XTAL2; the chip will answer again only with that on the board."}, 1},
        GuardCase{"m328p_three_bytes", "m328p", {{kEfuseByte, {0xFD, 0xFC}}, {kHfuseByte, {0xD9, 0x59}}, {kLfuseByte, {0x62, 0x63}}}, {"hfuse 0xD9 -> 0x59:", "RSTDISBL programmed", "lfuse 0x62 -> 0x63:", "CKSEL3..0 0010 -> 0011: the clock source becomes the internal 128 kHz oscillator"}, 2},
        // A part whose clock table Velmora does not know: every clock bit, as before.
        GuardCase{"m161_SUT", "m161", {{kFuseByte, {0xFA, 0xF2}}}, {"fuse 0xFA -> 0xF2:", "SUT programmed: the clock setting changes; the chip will answer again only with that clock source on the board."}, 1},
        GuardCase{"m328p_boot_lock_bits", "m328p", {{kLockByte, {0xFF, 0xCF}}}, {"lock 0xFF -> 0xCF:", "BLB12 programmed: the program's and the boot loader's access to the Flash sections is restricted until a chip erase", "BLB11 programmed"}, 2},
        GuardCase{"t13_lock_bits", "t13", {{kLockByte, {0xFF, 0xFC}}}, {"lock 0xFF -> 0xFC:", "LB2 programmed: memories can no longer be read or written until a chip erase", "LB1 programmed"}, 2}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.label); });

// No to the guard's warning goes back to the dialog with the edits as they
// were; from there Cancel writes nothing, and WRITE asks again.
TEST_F(FuseWorkflowTest, NoToTheWarningReturnsToTheDialogWithTheEditsKept)
{
    PartId = "m8";
    dialog.edit = [] {
        EditedBytes[kHfuseByte] = 0x59;  // RSTDISBL
        EditedBytes[kLfuseByte] = 0xE4;  // internal RC 8 MHz
    };
    std::array<std::uint8_t, kByteMemoryCount> edited{0xFF, 0, 0, 0, 0x59, 0xE4};
    view.answers = {false};
    workflow.Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_TRUE(view.questions[0].starts_with("Warning!")) << view.questions[0];
    ASSERT_EQ(dialog.bytesShownAgain.size(), 1u);
    EXPECT_EQ(dialog.bytesShownAgain[0], edited);
    EXPECT_EQ(Writes(), 0);

    // This time the user looks again, presses WRITE, and says Yes to both.
    dialog.bytesShownAgain.clear();
    dialog.again = {true};
    view.questions.clear();
    view.answers = {false, true, true};
    workflow.Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 3u);
    EXPECT_EQ(view.questions[1], view.questions[0]);
    EXPECT_EQ(view.questions[2], "Write fuse-bytes to chip.\nAre you sure?");
    EXPECT_EQ(dialog.bytesShownAgain, (std::vector<std::array<std::uint8_t, kByteMemoryCount>>{edited}));
    EXPECT_EQ(labelsAtStart.back(), "-U hfuse:w:0x59:m -U lfuse:w:0xe4:m");
    EXPECT_EQ(chip["hfuse"], 0x59);
}

// Harmless changes, and any change on a part without bit names, keep the
// write's one question.
TEST_F(FuseWorkflowTest, WithoutARiskyChangeOnlyTheWriteQuestionIsAsked)
{
    struct Case {
        const char* partId;
        ByteMemory memory;
        std::uint8_t before, after;
    };
    for (const Case& c : {Case{"m8", kHfuseByte, 0xD9, 0xD8},       // BOOTRST
                          Case{"m8", kLfuseByte, 0xE1, 0xA1},       // BODEN
                          Case{"m328p", kLfuseByte, 0x62, 0xE2},    // CKDIV8 unprogrammed: 8 MHz
                          Case{"m328p", kLfuseByte, 0xE2, 0x62},    // CKDIV8 programmed
                          Case{"m328p", kLfuseByte, 0x62, 0x42},    // SUT1..0 10 -> 00
                          Case{"m328p", kLfuseByte, 0xFF, 0xE2},    // the crystal for the internal RC
                          Case{"m8", kLfuseByte, 0xE1, 0xE4},       // internal RC 1 MHz -> 8 MHz
                          Case{"m328p", kHfuseByte, 0x59, 0xD9},    // RSTDISBL unprogrammed
                          Case{"m328p", kHfuseByte, 0xF9, 0xD9},    // SPIEN programmed
                          Case{"t13", kHfuseByte, 0xFF, 0xEF},      // SELFPRGEN
                          Case{"", kHfuseByte, 0xD9, 0x19},         // no names: no guard
                          Case{"nosuch", kLockByte, 0xFF, 0xFC}}) {
        SCOPED_TRACE(std::string(c.partId) + " " + Name(c.memory) + " " + Hex(c.after));
        PartId = c.partId;
        SelectPartBitNames(c.partId);
        chip[Name(c.memory)] = c.before;
        view.questions.clear();
        dialog.edit = [&c] { EditedBytes[c.memory] = c.after; };
        view.answers = {true};
        const int writesBefore = Writes();
        workflow.Button_FusesLocksClick();
        ASSERT_EQ(view.questions.size(), 1u);
        EXPECT_TRUE(view.questions[0].starts_with("Write ")) << view.questions[0];
        EXPECT_EQ(Writes(), writesBefore + 1);
        EXPECT_EQ(chip[Name(c.memory)], c.after);
    }
    SelectPartBitNames("");
}


// The clock of the history: one second on at every call.
class StepClock : public Clock {
public:
    std::chrono::system_clock::time_point Now() override
    {
        return std::chrono::system_clock::from_time_t(1797934503) + std::chrono::seconds(calls++);
    }
    int calls = 0;
};

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(FuseWorkflowTest, TheBytesReadAndWrittenAreKeptInTheHistory)
{
    StepClock clock;
    ChipHistory history{clock};
    workflow.SetHistory(&history);
    PartId = "m8";
    WriteHfuseD8AndLfuseE4();

    const std::vector<ChipHistory::Entry> entries = history.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::filesystem::path(entries[0].path).filename(), "20261222-101504-000_m8_fuses_written_2.txt");
    EXPECT_EQ(FileText(entries[0].path), "hfuse: 0xd8\nlfuse: 0xe4\n");
    EXPECT_EQ(std::filesystem::path(entries[1].path).filename(), "20261222-101503-000_m8_fuses_read_3.txt");
    EXPECT_EQ(FileText(entries[1].path), "lock: 0xff\nhfuse: 0xd9\nlfuse: 0xe1\n");

    // A No to the question writes nothing and keeps only the read.
    view.answers = {false};
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(history.Entries().size(), 3u);
    EXPECT_FALSE(history.Entries()[0].written);
}

}  // namespace
}  // namespace velmora
