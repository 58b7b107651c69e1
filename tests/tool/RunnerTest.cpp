#include "tool/Runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/FailureHints.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::ProgramFolder;
using testing::ScriptedToolLauncher;

constexpr const char* kBase = "avrdude.exe -c usbasp -P usb -p m8";
constexpr const char* kReadFlash = "-U flash:r:velmora1.tmp:r";
constexpr const char* kWriteFlash = "-U flash:w:velmora1.tmp:r";
constexpr const char* kSuccess = "avrdude.exe: Device signature = 0x1e9307\n\navrdude.exe done.  Thank you.\n\n";

std::size_t Count(const std::vector<int>& values, int value)
{
    return static_cast<std::size_t>(std::count(values.begin(), values.end(), value));
}

// A main window over a temporary program folder, with usbasp, usb and m8
// chosen.
template <typename Launcher>
struct RunnerSetup {
    RunnerSetup()
    {
        ResetSelections();
        ProgrammerId = "usbasp";
        PortName = "usb";
        PartId = "m8";
        view.SetLabelCaption(Label::CommandLine1, kBase);
        view.SetLabelCaption(Label::CommandLine2, kReadFlash);
    }
    ~RunnerSetup() { ResetSelections(); }

    // For a tool that ends by itself: each pause lasts until it has ended.
    void WaitForTheToolsEnd()
    {
        view.pauseUntil = [this] { return !launcher.Running(); };
    }

    [[nodiscard]] std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::string text = folder.ReadFile("velmora3.log");
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
        return lines;
    }

    ProgramFolder folder;
    FakeMainView view;
    Launcher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
};

using ScriptedRunner = RunnerSetup<ScriptedToolLauncher>;

TEST(RunAvrdude, SuccessWritesTheLogStartsTheToolAndTurnsLime)
{
    ScriptedRunner s;
    s.view.SetEditText(Edit::AddUserParams, "\t-B  57600 ");
    s.launcher.script.push_back({kSuccess, 0, {}, false});
    const std::int32_t run = OperationCounter + 1;

    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));

    EXPECT_EQ(s.view.EditText(Edit::AddUserParams), "-B 57600");
    const std::string command = std::string(kBase) + " -B 57600 -D -q " + kReadFlash;
    EXPECT_EQ(s.folder.ReadFile("velmora3.log"),
              "#" + std::to_string(run) + ": Read Flash from chip...\n" + command + "\n" + kSuccess);
    ASSERT_EQ(s.launcher.starts.size(), 1u);
    EXPECT_EQ(s.launcher.programs[0], "./avrdude.exe");
    EXPECT_EQ(s.launcher.starts[0], (std::vector<std::string>{"-c", "usbasp", "-P", "usb", "-p", "m8", "-B", "57600",
                                                              "-D", "-q", "-U", "flash:r:velmora1.tmp:r"}));

    EXPECT_EQ(s.view.fillHistory, (std::vector{IndicatorColour::Yellow, IndicatorColour::Lime}));
    EXPECT_EQ(s.view.outlineHistory, (std::vector{OutlineStyle::Clear, OutlineStyle::Solid}));
    // The memo mirrors the log; its final line break gives an empty last line.
    EXPECT_EQ(s.view.logLines, s.LogLines());
    EXPECT_EQ(s.view.logLines.back(), "");
    // Decided in pass 0: no caption, one pause before the read.
    EXPECT_TRUE(s.view.captionHistory.empty());
    EXPECT_EQ(s.view.pauses, (std::vector<int>{100}));
    EXPECT_TRUE(s.view.messages.empty());
    EXPECT_FALSE(s.runner.Busy());
}

// The serial ports a test says exist.
class FixedSerialPorts : public SerialPortSource {
public:
    std::vector<SerialPortInfo> ListPorts() override
    {
        ++calls;
        return ports;
    }
    std::vector<SerialPortInfo> ports;
    int calls = 0;
};

TEST(RunAvrdude, AFailureAddsHintsAfterItsMessageAndKeepsItsVerdict)
{
    ScriptedRunner s;
    FixedSerialPorts ports;
    ports.ports = {{"/dev/ttyACM0", "Arduino Uno"}};
    s.runner.SetSerialPortSource(&ports);
    PortName = "/dev/ttyUSB3";
    const std::string log = "avrdude OS error: cannot open port /dev/ttyUSB3: No such file or directory\n"
                            "avrdude error: unable to open programmer arduino on port /dev/ttyUSB3\n\n"
                            "avrdude done.  Thank you.\n";
    s.launcher.script.push_back({log, 1, {}, false});
    s.view.onProcessEvents = nullptr;

    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));

    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    // Below the log as the runner shows it, which the hints leave alone.
    EXPECT_EQ(s.view.logLines.back(), "avrdude.exe ended with exit status 1");
    EXPECT_EQ(s.view.hintLines, (std::vector<std::string>{
                                    "Hint: the port /dev/ttyUSB3 does not exist.",
                                    "Hint: serial ports on this machine: /dev/ttyACM0 (Arduino Uno)."}));
    EXPECT_EQ(ports.calls, 1);
    // The log file is the tool's alone.
    EXPECT_EQ(s.folder.ReadFile("velmora3.log").find("Hint:"), std::string::npos);
}

TEST(RunAvrdude, AReportedFailureOfUnknownCauseGetsTheGeneralHint)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude error: something new\n\navrdude done.  Thank you.\n", 1, {}, false});
    s.view.SetLabelCaption(Label::CommandLine2, kWriteFlash);
    EXPECT_FALSE(s.runner.RunAvrdude("Write Flash to chip"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    EXPECT_EQ(s.view.hintLines, (std::vector<std::string>{"Hint: " + std::string(kGeneralHint)}));
}

TEST(RunAvrdude, ASuccessGetsNoHint)
{
    ScriptedRunner s;
    FixedSerialPorts ports;
    s.runner.SetSerialPortSource(&ports);
    s.launcher.script.push_back({kSuccess, 0, {}, false});
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_TRUE(s.view.hintLines.empty());
    EXPECT_EQ(ports.calls, 0);
}

TEST(RunAvrdude, AFailureTextTurnsGrayAndIsReported)
{
    for (const char* log : {"avrdude.exe: ser_open(): can't open device \"com9\"\n\navrdude.exe done.  Thank you.\n",
                            "avrdude error: unable to open programmer usbasp on port usb\n\navrdude done.  Thank you.\n"}) {
        for (bool stillRunning : {false, true}) {
            ScriptedRunner s;
            s.launcher.script.push_back({log, 1, {}, stillRunning});
            EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
            EXPECT_EQ(s.view.fillHistory, (std::vector{IndicatorColour::Yellow, IndicatorColour::Gray}));
            EXPECT_EQ(s.view.indicatorOutline, OutlineStyle::Solid);
            EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
            // A tool that goes on after its failure text gets its polls to
            // end by itself (about 5 s), and is then stopped.
            EXPECT_EQ(s.launcher.stops, stillRunning ? 1 : 0);
            EXPECT_EQ(s.view.pauses, std::vector<int>(stillRunning ? 1 + kExitPolls : 1, 100));
        }
    }
}

TEST(RunAvrdude, NoMarkerRunsIntoTheTimeLimitAndStopsTheTool)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, true});

    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));

    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Yellow);
    EXPECT_EQ(s.view.fillHistory, (std::vector{IndicatorColour::Yellow}));
    ASSERT_EQ(s.view.captionHistory.size(), 250u);
    EXPECT_EQ(s.view.captionHistory.front(), "0.0s ... ");
    EXPECT_EQ(s.view.captionHistory[1], "0.5s ... ");
    EXPECT_EQ(s.view.captionHistory.back(), "124.5s ... ");
    EXPECT_EQ(Count(s.view.pauses, 100), 250u);
    EXPECT_EQ(Count(s.view.pauses, 500), 250u);
    // The outline blinks, hidden on even passes, and ends solid.
    ASSERT_EQ(s.view.outlineHistory.size(), 251u);
    for (std::size_t pass = 0; pass < 250; ++pass)
        EXPECT_EQ(s.view.outlineHistory[pass], pass % 2 == 0 ? OutlineStyle::Clear : OutlineStyle::Solid) << pass;
    EXPECT_EQ(s.view.outlineHistory.back(), OutlineStyle::Solid);
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
    // A tool left running would hold the port against the next run.
    EXPECT_EQ(s.launcher.stops, 1);
    EXPECT_FALSE(s.launcher.Running());
}

TEST(RunAvrdude, ACancelEndsThePassAsCancelled)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, true});
    // Event processing per pass: once at its start, then before the read of
    // what the log gained (one block: it is short).
    constexpr int kCallsPerPass = 1 + 1;
    s.view.onProcessEvents = [&] {
        if (s.view.processEventsCalls == 3 * kCallsPerPass + 1)  // the start of pass 3
            s.runner.Shape_IndicatorMouseUp();
    };

    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));

    EXPECT_EQ(s.view.captionHistory,
              (std::vector<std::string>{"0.0s ... ", "0.5s ... ", "1.0s ... ", "125.0s ... "}));
    EXPECT_EQ(s.view.processEventsCalls, 3 * kCallsPerPass + 1);
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Yellow);
    EXPECT_EQ(s.view.indicatorOutline, OutlineStyle::Solid);
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
    EXPECT_EQ(s.launcher.stops, 1);
    // Cancelled before the read: the memo keeps the last pass's log.
    EXPECT_EQ(s.view.logLines, s.LogLines());
    EXPECT_EQ(WaitTicks, 251);
}

TEST(RunAvrdude, ACancelDuringTheReadingShowsOneMoreBlockAndJudgesIt)
{
    // Clicked before the first block is read: that block is still read, and
    // its success text decides.
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe done.  Thank you.\n\n", 0, {}, false});
    s.view.onProcessEvents = [&] {
        if (s.view.processEventsCalls == 2)
            s.runner.Shape_IndicatorMouseUp();
    };
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.logLines.size(), 5u);

    // Without a marker in what was read, the cancel ends the run: the
    // success text lies beyond the first block of a long log.
    ScriptedRunner t;
    const std::string filler(70000, 'x');
    t.launcher.script.push_back({"avrdude.exe: reading flash memory:\n" + filler + "\navrdude.exe done.  Thank you.\n",
                                 0, {}, true});
    t.view.onProcessEvents = [&] {
        if (t.view.processEventsCalls == 2)
            t.runner.Shape_IndicatorMouseUp();
    };
    EXPECT_FALSE(t.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(t.view.LogText().find("Thank you."), std::string::npos);
    EXPECT_NE(t.view.LogText().find("reading flash memory:"), std::string::npos);
    EXPECT_EQ(t.view.captionHistory, (std::vector<std::string>{"125.0s ... "}));
    EXPECT_EQ(t.view.indicatorFill, IndicatorColour::Yellow);
    EXPECT_EQ(t.launcher.stops, 1);
}

// After each pass the success text replaces dots of the same length: only
// what the log gains is read, so the rewrite is neither shown nor judged.
struct SameSizeRewrite {
    static constexpr const char* kDecided = "Thank you.\n";
    static std::string Dots() { return std::string(std::string(kDecided).size(), '.'); }
    static void Apply(const ProgramFolder& folder, bool grow)
    {
        std::string text = folder.ReadFile("velmora3.log");
        const std::size_t size = std::string(kDecided).size();
        text.replace(text.size() - size, size, kDecided);
        if (grow)
            text += kDecided;
        folder.WriteFile("velmora3.log", text);
    }
};

TEST(RunAvrdude, OnlyWhatTheLogGainsIsShownAndJudged)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n" + SameSizeRewrite::Dots(), 0, {}, true});
    s.view.onPause = [&](int milliseconds) {
        if (milliseconds != 500)
            return;
        // From pass 5 on the log grows by the success text, and the tool ends.
        const bool grow = s.view.captionHistory.size() == 5;
        SameSizeRewrite::Apply(s.folder, grow);
        if (grow)
            s.launcher.Exit(0);
    };
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.captionHistory.size(), 5u);
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    // The dots as first read, then what was added.
    ASSERT_GE(s.view.logLines.size(), 2u);
    EXPECT_EQ(s.view.logLines[s.view.logLines.size() - 2], SameSizeRewrite::Dots() + "Thank you.");
    EXPECT_EQ(s.view.logLines.back(), "");
}

TEST(RunAvrdude, ALogThatNeverGrowsAgainEndsByTheTimeLimit)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n" + SameSizeRewrite::Dots(), 0, {}, true});
    s.view.onPause = [&](int milliseconds) {
        if (milliseconds == 500)
            SameSizeRewrite::Apply(s.folder, false);
    };
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.captionHistory.back(), "124.5s ... ");
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Yellow);
    // The memo shows the log as it was read, not the rewrite.
    ASSERT_FALSE(s.view.logLines.empty());
    EXPECT_EQ(s.view.logLines.back(), SameSizeRewrite::Dots());
    EXPECT_EQ(s.launcher.stops, 1);
}

TEST(RunAvrdude, RunNumbersRiseFromRunToRun)
{
    ScriptedRunner s;
    const std::int32_t first = OperationCounter + 1;
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.LogLines()[0], "#" + std::to_string(first) + ": Read Flash from chip...");
    s.view.SetLabelCaption(Label::CommandLine2, "-e");
    EXPECT_TRUE(s.runner.RunAvrdude("Erase chip"));
    EXPECT_EQ(s.LogLines()[0], "#" + std::to_string(first + 1) + ": Erase chip...");
    EXPECT_EQ(s.LogLines()[1], std::string(kBase) + "  -q -e");
    EXPECT_EQ(OperationCounter, first + 1);
}

TEST(RunAvrdude, LongLinesAreShownInPiecesWithoutStalling)
{
    ScriptedRunner s;
    const std::string exact(1999, 'b');
    s.launcher.script.push_back({std::string(4500, 'a') + "\n" + exact + "\nThank you.\n", 0, {}, false});
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
    ASSERT_EQ(s.view.logLines.size(), 2u + 3u + 1u + 1u + 1u);
    EXPECT_EQ(s.view.logLines[2], std::string(1999, 'a'));
    EXPECT_EQ(s.view.logLines[3], std::string(1999, 'a'));
    EXPECT_EQ(s.view.logLines[4], std::string(502, 'a'));
    EXPECT_EQ(s.view.logLines[5], exact);
    EXPECT_EQ(s.view.logLines[6], "Thank you.");
}

TEST(RunAvrdude, AToolThatFailedIsAFailureDespiteThankYou)
{
    // The tool says "Thank you." also when it stopped at a signature mismatch
    // before reading or writing anything.
    const std::string mismatch =
        "avrdude.exe: Device signature = 0x1e950f\n"
        "avrdude.exe: Expected signature for ATMEGA8 is 1E 93 07\n"
        "         Double check chip, or use -F to override this check.\n\n"
        "avrdude.exe done.  Thank you.\n\n";
    struct Row {
        const char* opArgs;
        int exitStatus;
        RunKind kind;
        bool expected;
    };
    const Row rows[] = {
        {kWriteFlash, 1, RunKind::Operation, false},
        {"-U eeprom:w:velmora1.tmp:r", 1, RunKind::Operation, false},
        {"-e", 1, RunKind::Operation, false},
        {"-U lfuse:w:0xe1:m", 1, RunKind::Operation, false},
        {kWriteFlash, 0, RunKind::Operation, true},
        {kReadFlash, 1, RunKind::Operation, false},
        {kReadFlash, -11, RunKind::Operation, false},
        {"-U signature:r:velmora1.tmp:h", 1, RunKind::Operation, false},
        // Auto-detection takes the mismatch: the log names the chip.
        {"-U signature:r:velmora1.tmp:h", 1, RunKind::AutoDetect, true},
        {"-U signature:r:velmora1.tmp:h", -9, RunKind::AutoDetect, false},
    };
    for (const Row& row : rows) {
        ScriptedRunner s;
        s.view.SetLabelCaption(Label::CommandLine2, row.opArgs);
        s.launcher.script.push_back({mismatch, row.exitStatus, {}, false});
        EXPECT_EQ(s.runner.RunAvrdude("Write Flash to chip", row.kind), row.expected) << row.opArgs;
        EXPECT_EQ(s.view.indicatorFill, row.expected ? IndicatorColour::Lime : IndicatorColour::Gray) << row.opArgs;
        EXPECT_EQ(s.view.messages.size(), row.expected ? 0u : 1u) << row.opArgs;
        // How the tool ended, after the log, for a failure only.
        const std::string ending = row.exitStatus < 0
                                       ? "avrdude.exe was ended by signal " + std::to_string(-row.exitStatus)
                                       : "avrdude.exe ended with exit status " + std::to_string(row.exitStatus);
        EXPECT_EQ(s.view.logLines.back(), row.expected ? "" : ending) << row.opArgs;
        EXPECT_EQ(s.view.pauses, (std::vector<int>{100})) << row.opArgs;
    }
}

TEST(RunAvrdude, AToolThatEndedWithoutThankYouFailsAtOnce)
{
    // The usage text after a mistyped option, a crash, a tool cut short: no
    // wait for the time limit, and the memo says how the tool ended.
    struct Row {
        int exitStatus;  // below 0: the signal
        const char* ending;
    };
    const Row rows[] = {
        {0, "avrdude.exe ended with exit status 0"},
        {1, "avrdude.exe ended with exit status 1"},
        {-11, "avrdude.exe was ended by signal 11"},
    };
    for (const Row& row : rows) {
        ScriptedRunner s;
        s.launcher.script.push_back({"Usage: avrdude [options]\n", row.exitStatus, {}, false});
        EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip")) << row.ending;
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray) << row.ending;
        EXPECT_EQ(s.view.pauses, (std::vector<int>{100})) << row.ending;
        // The caption counts this run, as its first pass does.
        EXPECT_EQ(s.view.captionHistory, (std::vector<std::string>{"0.0s ... "})) << row.ending;
        std::vector<std::string> memo = s.LogLines();
        memo.push_back(row.ending);
        EXPECT_EQ(s.view.logLines, memo);
        EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
        EXPECT_EQ(s.launcher.stops, 0);
    }
}

TEST(RunAvrdude, AToolThatEndsLaterIsJudgedInThePassAfterItsEnd)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, true});
    s.view.onPause = [&](int milliseconds) {
        if (milliseconds == 500 && s.view.captionHistory.size() == 3)
            s.launcher.Exit(2);
    };
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
    // The pass after the end reads the rest and shows its own caption.
    EXPECT_EQ(s.view.captionHistory,
              (std::vector<std::string>{"0.0s ... ", "0.5s ... ", "1.0s ... ", "1.5s ... "}));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    EXPECT_EQ(s.view.logLines.back(), "avrdude.exe ended with exit status 2");
    EXPECT_EQ(s.launcher.stops, 0);
}

// The line on how the tool ended, after a failure text: the same memo
// whether the tool had ended when the text was read, or ends a few polls
// later with the rest of its log still to come.
TEST(RunAvrdude, AfterAFailureTextTheMemoIsTheSameWhicheverEndedFirst)
{
    const std::string failure = "avrdude.exe: AVR device not responding\n";
    const std::string rest = "avrdude.exe: initialization failed, rc=-1\n\navrdude.exe done.  Thank you.\n\n";
    struct Row {
        int exitStatus;  // below 0: the signal
        const char* ending;
    };
    const Row rows[] = {
        {1, "avrdude.exe ended with exit status 1"},
        {-11, "avrdude.exe was ended by signal 11"},
    };
    for (const Row& row : rows) {
        std::vector<std::vector<std::string>> memos;
        for (const bool endedFirst : {true, false}) {
            SCOPED_TRACE(std::string(row.ending) + (endedFirst ? ", ended first" : ", ended later"));
            ScriptedRunner s;
            if (endedFirst) {
                s.launcher.script.push_back({failure + rest, row.exitStatus, {}, false});
            } else {
                s.launcher.script.push_back({failure, 0, {}, true});
                s.view.onPause = [&](int) {
                    if (s.view.pauses.size() == 4 && s.launcher.Running()) {
                        std::ofstream(kLogFileName, std::ios::binary | std::ios::app) << rest;
                        s.launcher.Exit(row.exitStatus);
                    }
                };
            }
            EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
            EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
            EXPECT_EQ(s.launcher.stops, 0) << "the tool ended by itself";
            EXPECT_EQ(s.view.logLines.back(), row.ending);
            std::vector<std::string> memo = s.LogLines();
            memo.push_back(row.ending);
            EXPECT_EQ(s.view.logLines, memo) << "the whole log, then the line";
            // All but the header line, which holds the run's number.
            memos.emplace_back(s.view.logLines.begin() + 1, s.view.logLines.end());
        }
        EXPECT_EQ(memos[0], memos[1]);
    }
}

// A tool that does not end after its failure text is stopped after its
// polls, or at once when the user cancels; either way it says nothing of an
// end the runner made.
TEST(RunAvrdude, AToolThatDoesNotEndAfterItsFailureTextIsStoppedWithoutALine)
{
    for (const bool cancel : {false, true}) {
        ScriptedRunner s;
        s.launcher.script.push_back({"avrdude.exe: AVR device not responding\n", 0, {}, true});
        s.view.onProcessEvents = [&] {
            if (cancel && s.view.indicatorFill == IndicatorColour::Gray)
                s.runner.Shape_IndicatorMouseUp();
        };
        EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
        EXPECT_EQ(s.launcher.stops, 1);
        EXPECT_EQ(s.view.pauses.size(), cancel ? 1u : 1u + kExitPolls);
        EXPECT_EQ(s.view.logLines, s.LogLines());
    }
}

// After a run that ended at the time limit or by a cancel ("125.0s ... "),
// a run whose tool could not start or ended without its closing line shows
// its own caption, as its first pass does.
TEST(RunAvrdude, TheCaptionAfterARunThatEndedByItsToolCountsThatRun)
{
    struct Row {
        const char* what;
        std::function<void(ScriptedToolLauncher&)> next;
    };
    const Row rows[] = {
        {"could not start", [](ScriptedToolLauncher& launcher) { launcher.startFails = true; }},
        {"ended without its closing line",
         [](ScriptedToolLauncher& launcher) { launcher.script.push_back({"Usage: avrdude\n", 1, {}, false}); }},
        {"ended by a signal",
         [](ScriptedToolLauncher& launcher) { launcher.script.push_back({"", -9, {}, false}); }},
    };
    for (const Row& row : rows) {
        ScriptedRunner s;
        s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, true});
        s.view.onProcessEvents = [&] {
            if (s.view.processEventsCalls == 3)
                s.runner.Shape_IndicatorMouseUp();
        };
        EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
        ASSERT_EQ(s.view.caption, "125.0s ... ");
        s.view.onProcessEvents = nullptr;

        row.next(s.launcher);
        EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip")) << row.what;
        EXPECT_EQ(s.view.caption, "0.0s ... ") << row.what;
    }
}

// The passes keep their schedule from the run's start, whatever the work of
// each pass costs (here 7 ms at every event processing): the reads come 100
// ms into each pass, and each pass starts 600 ms after the one before. A pass
// whose work outlasts it (900 ms once) gives the next its whole 600 ms.
TEST(RunAvrdude, PassesKeepTheirScheduleFromTheRunsStart)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, true});
    std::vector<std::int64_t> seen;  // the clock at every event processing
    s.view.clock = 5000;
    s.view.onProcessEvents = [&] {
        seen.push_back(s.view.clock);
        s.view.clock += seen.size() == 2 * 4 + 1 ? 900 : 7;  // the start of pass 4 takes long
        if (seen.size() == 2 * 8)
            s.runner.Shape_IndicatorMouseUp();
    };
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));

    // Twice a pass: at its start, and before its read (the log is short).
    const std::vector<std::int64_t> expected = {
        5000, 5100, 5600, 5700, 6200, 6300, 6800, 6900,  // passes 0 to 3, 600 ms each
        7400, 8300,                                      // pass 4: its work takes 900 ms
        8307, 8407, 8907, 9007, 9507, 9607,              // pass 5 starts the schedule anew
    };
    EXPECT_EQ(seen, expected);
    for (std::size_t pass = 1; pass + 1 < seen.size() / 2; ++pass)
        EXPECT_GE(seen[2 * pass + 2] - seen[2 * pass], 600) << "pass " << pass << " is at least 600 ms";
}

TEST(RunAvrdude, AToolThatCannotStartFailsInTheFirstPassAndSaysWhy)
{
    ScriptedRunner s;
    s.launcher.startFails = true;
    s.launcher.startError = EACCES;
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    EXPECT_EQ(s.view.pauses, (std::vector<int>{100}));
    // The header, the command line, the empty line after it, the reason.
    std::vector<std::string> memo = s.LogLines();
    ASSERT_EQ(memo.size(), 3u);
    memo.push_back("avrdude.exe could not be started: Permission denied");
    EXPECT_EQ(s.view.logLines, memo);
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
}

TEST(RunAvrdude, MarkersCutByThePiecesOfALongLineAreFound)
{
    // A line longer than 1999 characters is shown in pieces; the marker is
    // found wherever the cut falls in it.
    struct Marker {
        const char* text;
        bool success;
    };
    for (const Marker marker : {Marker{"avrdude done.  Thank you.", true},
                                Marker{"avrdude error: unable to open programmer arduino", false},
                                Marker{"Error: AVR part zz9 not found", false}}) {
        const std::size_t length = std::string(marker.text).size();
        for (std::size_t before = 1999 - length; before <= 1999; ++before) {
            ScriptedRunner s;
            const std::string line = std::string(before, '-') + marker.text;
            s.launcher.script.push_back({line + "\n", marker.success ? 0 : 1, {}, true});
            EXPECT_EQ(s.runner.RunAvrdude("Read Flash from chip"), marker.success) << marker.text << before;
            EXPECT_EQ(s.view.indicatorFill, marker.success ? IndicatorColour::Lime : IndicatorColour::Gray)
                << marker.text << before;
            // Decided by the text in the first pass, not by the tool's end.
            EXPECT_TRUE(s.view.captionHistory.empty()) << marker.text << before;
            const std::size_t cut = line.size() > 1999 ? 1 : 0;
            EXPECT_EQ(s.view.logLines.size(), 2u + 1u + cut + 1u) << before;
        }
    }
}

TEST(RunAvrdude, AFiveMegabyteLogIsReadOnceAndJudgedWithinAPassOfItsEnd)
{
    // A -vvvv run: 5 MB of 100-character lines, written 512 KB per pass.
    ScriptedRunner s;
    const std::string line = std::string(99, 'v') + "\n";
    std::string chunk;
    for (int i = 0; i < 512 * 1024 / 100; ++i)
        chunk += line;
    constexpr int kChunks = 10;
    s.launcher.script.push_back({chunk, 0, {}, true});
    int written = 1;
    s.view.onPause = [&](int milliseconds) {
        if (milliseconds != 500)
            return;
        std::ofstream log("velmora3.log", std::ios::binary | std::ios::app);
        if (written < kChunks) {
            log << chunk;
            ++written;
        } else if (written == kChunks) {
            log << "\navrdude done.  Thank you.\n";
            ++written;
            s.launcher.Exit(0);
        }
    };

    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));

    const std::string log = s.folder.ReadFile("velmora3.log");
    ASSERT_GT(log.size(), 5u * 1000 * 1000);
    // One pass per chunk, then the pass that reads the end decides.
    EXPECT_EQ(s.view.captionHistory.size(), static_cast<std::size_t>(kChunks));
    // Every byte reached the memo once: nothing was read again.
    EXPECT_EQ(s.view.logTextBytes, log.size());
    EXPECT_EQ(s.view.LogText(), log);
    EXPECT_EQ(s.view.logLines.back(), "");
}

TEST(RunAvrdude, AToolThatDoesNotExitAfterSuccessIsStopped)
{
    // A write must have ended cleanly; a read has its file already.
    for (const char* opArgs : {kWriteFlash, kReadFlash}) {
        const bool write = opArgs == kWriteFlash;
        ScriptedRunner s;
        s.view.SetLabelCaption(Label::CommandLine2, opArgs);
        s.launcher.script.push_back({kSuccess, 0, {}, true});
        EXPECT_EQ(s.runner.RunAvrdude("Flash"), !write) << opArgs;
        EXPECT_EQ(s.view.indicatorFill, write ? IndicatorColour::Gray : IndicatorColour::Lime);
        EXPECT_EQ(s.launcher.stops, 1);
        // About five seconds of polls, through the pause seam.
        EXPECT_EQ(Count(s.view.pauses, 100), 1u + kExitPolls);
        EXPECT_EQ(s.view.messages.size(), write ? 1u : 0u);
    }
}

TEST(RunAvrdude, ASecondRunDuringTheWaitIsRefusedAndChangesNothing)
{
    ScriptedRunner s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, false});
    s.launcher.script.push_back({kSuccess, 0, {}, false});
    const std::int32_t before = OperationCounter;
    std::vector<bool> nested;
    s.view.onProcessEvents = [&] {
        if (s.view.processEventsCalls == 1)
            nested.push_back(s.runner.RunAvrdude("Erase chip"));
        if (s.view.processEventsCalls == 20)
            s.runner.RequestCancel();
    };
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(nested, std::vector<bool>{false});
    EXPECT_EQ(OperationCounter, before + 1);
    EXPECT_EQ(s.launcher.starts.size(), 1u);
    EXPECT_EQ(s.LogLines()[0], "#" + std::to_string(before + 1) + ": Read Flash from chip...");
    // Only the first run's own failure message.
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
}

TEST(RunAvrdude, AClickOutsideARunChangesNothing)
{
    ScriptedRunner s;
    s.runner.Shape_IndicatorMouseUp();
    EXPECT_TRUE(s.view.fillHistory.empty());
    EXPECT_TRUE(s.view.outlineHistory.empty());
    EXPECT_TRUE(s.view.captionHistory.empty());
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
}

TEST(RunAvrdude, ShellTextsInTheSelectionsReachTheToolAsOneArgument)
{
    for (const char* port : {"com1 & touch pwned", "com1; touch pwned", "$(touch pwned)"}) {
        ScriptedRunner s;
        PortName = port;
        EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
        ASSERT_EQ(s.launcher.starts.size(), 1u);
        EXPECT_EQ(s.launcher.starts[0][2], "-P");
        EXPECT_EQ(s.launcher.starts[0][3], port);
    }
}

// --- Against the stand-in tool, started for real ---

using RealRunner = RunnerSetup<PosixToolLauncher>;

TEST(RunAvrdudeWithTool, ReadsTheChipAndJudgesTheRealLog)
{
    RealRunner s;
    s.WaitForTheToolsEnd();
    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    EXPECT_TRUE(s.folder.Exists("velmora1.tmp"));
    const auto lines = s.LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], std::string(kBase) + "  -D -q " + kReadFlash);
    EXPECT_NE(s.folder.ReadFile("velmora3.log").find("Thank you."), std::string::npos);
    EXPECT_FALSE(s.launcher.Running());
}

TEST(RunAvrdudeWithTool, AMissingPortTurnsGray)
{
    RealRunner s;
    s.WaitForTheToolsEnd();
    PortName = "com7";
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    EXPECT_NE(s.view.LogText().find("can't open device"), std::string::npos);
}

TEST(RunAvrdudeWithTool, AHungToolRunsIntoTheTimeLimitAndIsStopped)
{
    RealRunner s;
    s.view.realTimeScale = 0.002;
    s.folder.WriteSimSettings("[board]\nhang=yes\n");
    EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Yellow);
    EXPECT_EQ(s.view.captionHistory.back(), "124.5s ... ");
    EXPECT_FALSE(s.launcher.Running());
}

TEST(RunAvrdudeWithTool, AWriteAfterASignatureMismatchFailsAutoDetectionDoesNot)
{
    RealRunner s;
    s.WaitForTheToolsEnd();
    s.folder.WriteSimSettings("[board]\nchip=m16\n");
    s.folder.WriteFile("velmora1.tmp", std::string(64, '\x5a'));
    s.view.SetLabelCaption(Label::CommandLine2, kWriteFlash);
    EXPECT_FALSE(s.runner.RunAvrdude("Write Flash to chip"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    EXPECT_NE(s.view.LogText().find("Thank you."), std::string::npos);

    s.view.SetLabelCaption(Label::CommandLine2, "-U signature:r:velmora1.tmp:h");
    EXPECT_TRUE(s.runner.RunAvrdude("Auto-detect MCU part", RunKind::AutoDetect));
    EXPECT_NE(s.view.LogText().find("Device signature = 0x1e9403"), std::string::npos);
}

TEST(RunAvrdudeWithTool, WhatTheToolLeftInItsProcessGroupIsEnded)
{
    // Orphans of the tool come to this test process, so it can reap them and
    // see how they ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    RealRunner s;
    s.WaitForTheToolsEnd();
    std::filesystem::remove(s.folder.Path() / "avrdude.exe");
    s.folder.WriteFile("avrdude.exe",
                       "#!/bin/sh\n"
                       "sleep 30 &\n"
                       "echo $! > child.pid\n"
                       "echo 'avrdude done.  Thank you.' >&2\n"
                       "exit 0\n");
    std::filesystem::permissions(s.folder.Path() / "avrdude.exe", std::filesystem::perms::owner_all);

    EXPECT_TRUE(s.runner.RunAvrdude("Read Flash from chip"));

    const std::string text = s.folder.ReadFile("child.pid");
    ASSERT_FALSE(text.empty());
    const pid_t child = std::stoi(text);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(RunAvrdudeWithTool, AToolThatCannotStartSaysWhyAtOnce)
{
    struct Row {
        bool present;
        const char* reason;
    };
    for (const Row row : {Row{false, "No such file or directory"}, Row{true, "Permission denied"}}) {
        RealRunner s;
        std::filesystem::remove(s.folder.Path() / "avrdude.exe");
        if (row.present)
            s.folder.WriteFile("avrdude.exe", "#!/bin/sh\n");  // not executable
        EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
        EXPECT_EQ(s.view.pauses, (std::vector<int>{100}));
        EXPECT_EQ(s.view.logLines.back(), std::string("avrdude.exe could not be started: ") + row.reason);
    }
}

TEST(RunAvrdudeWithTool, ShellTextsInThePortStartNothing)
{
    for (const char* port : {"com1 & touch pwned", "com1; touch pwned", "$(touch pwned)", "`touch pwned`"}) {
        RealRunner s;
        s.WaitForTheToolsEnd();
        PortName = port;
        s.view.SetLabelCaption(Label::CommandLine1, std::string("avrdude.exe -c usbasp -P ") + port + " -p m8");
        EXPECT_FALSE(s.runner.RunAvrdude("Read Flash from chip"));
        // The tool got the whole text as its port and could not open it.
        EXPECT_NE(s.view.LogText().find(std::string("can't open device \"") + port + "\""), std::string::npos)
            << s.view.LogText();
        EXPECT_FALSE(s.folder.Exists("pwned"));
    }
}

}  // namespace
}  // namespace velmora
