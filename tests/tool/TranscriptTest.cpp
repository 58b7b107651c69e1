// The runner and auto-detection against what avrdude 7.1, 7.3 and 8.1 really
// wrote (fixtures/avrdude-<version>, see README-transcripts.md), played by the
// scripted launcher with each run's exit status and result files.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "buffers/GridModel.h"
#include "catalog/ConfScanner.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/ChipOperations.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::ProgramFolder;
using testing::ScriptedToolLauncher;

constexpr const char* kVersions[] = {"7.1", "7.3", "8.1"};
constexpr const char* kSignatureFile = "0x1e,0x95,0xf\n";
// The exit status of a run that the capture had to end: the tool kept going.
constexpr int kCaptureTimedOut = 124;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Transcript {
    std::string log;
    int exitStatus = 0;
    std::string opArgs;  // what follows "-q " in the recorded arguments
};

Transcript LoadTranscript(const std::string& version, const std::string& name)
{
    const std::string base = std::string(VELMORA_TOOL_FIXTURES) + "/avrdude-" + version + "/" + name;
    Transcript t;
    t.log = ReadText(base + ".log");
    std::istringstream meta(ReadText(base + ".meta"));
    for (std::string line; std::getline(meta, line);) {
        if (line.starts_with("exit: "))
            t.exitStatus = std::stoi(line.substr(6));
        if (line.starts_with("args: ")) {
            const std::size_t q = line.find(" -q ");
            t.opArgs = q == std::string::npos ? std::string() : line.substr(q + 4);
            const std::size_t note = t.opArgs.find(" (");
            if (note != std::string::npos)
                t.opArgs.resize(note);
        }
    }
    return t;
}

ScriptedToolLauncher::Run PlayedRun(const Transcript& t, const std::map<std::string, std::string>& files)
{
    ScriptedToolLauncher::Run run;
    run.stderrText = t.log;
    run.exitStatus = t.exitStatus;
    run.files = files;
    run.hang = t.exitStatus == kCaptureTimedOut;
    return run;
}

enum class Outcome { Success, Failure, TimeLimit };

struct Case {
    const char* name;
    Outcome outcome[3];  // 7.1, 7.3, 8.1
    std::map<std::string, std::string> files;
};

constexpr Outcome S = Outcome::Success;
constexpr Outcome F = Outcome::Failure;
constexpr Outcome T = Outcome::TimeLimit;

const Case kCases[] = {
    {"sig-ok", {S, S, S}, {{"velmora1.tmp", kSignatureFile}}},
    {"sig-ok-pty", {S, S, S}, {{"velmora1.tmp", kSignatureFile}}},
    {"sig-calib", {S, S, S}, {{"velmora1.tmp", kSignatureFile}, {"velmora2.tmp", "0x0\n"}}},
    {"sig-mismatch-F", {S, S, S}, {{"velmora1.tmp", kSignatureFile}}},
    // "Thank you." and status 1, no result file: a failure for every run but auto-detection.
    {"sig-mismatch", {F, F, F}, {}},
    {"flash-read", {S, S, S}, {{"velmora1.tmp", std::string(32768, '\x5a')}}},
    {"flash-write", {S, S, S}, {}},
    {"eeprom-read", {S, S, S}, {{"velmora1.tmp", std::string(1024, '\0')}}},
    {"eeprom-write", {F, F, F}, {}},
    {"efuse-read", {S, S, S}, {{"velmora1.tmp", "0x0\n"}}},
    {"fuses-read", {S, S, S}, {{"velmora1.tmp", "0x0\n"}}},
    {"lfuse-write", {F, F, F}, {}},
    {"erase", {S, S, S}, {}},
    // 7.x retries a boot loader that no longer answers until it is stopped.
    {"flash-write-verify-fail", {T, T, F}, {}},
    {"unknown-memory", {F, F, F}, {}},
    {"unknown-part", {F, F, F}, {}},
    {"unknown-programmer", {F, F, F}, {}},
    {"port-missing", {F, F, F}, {}},
    {"port-silent", {F, F, F}, {}},
    {"usbasp-absent", {F, F, F}, {}},
    // The usage text, exit status 0, no "Thank you.".
    {"bad-option", {F, F, F}, {}},
};

const char* Name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Success: return "success";
    case Outcome::Failure: return "failure";
    case Outcome::TimeLimit: return "time limit";
    }
    return "?";
}

// The main window over the demo catalog (m8 and m328p among its parts), with
// arduino on a port chosen and `part` selected.
struct TranscriptSetup {
    explicit TranscriptSetup(const std::string& part = "m328p")
    {
        ResetSelections();
        SetUpBuffers(flashGrid, eepromGrid);
        std::vector<std::string> items;
        EXPECT_GT(LoadCatalogSection("avrdude.conf", kPartHeader, std::nullopt, items, "part", &parts), 0);
        view.SetComboItems(Combo::McuType, items);
        view.SetComboItems(Combo::PgmType, {"arduino (Arduino)"});
        view.SetComboIndex(Combo::PgmType, 0);
        ComboBox_PgmTypeChange(view);
        view.SetComboText(Combo::Port, "/dev/ttyACM0");
        ComboBox_PortChange(view);
        view.SetComboIndex(Combo::McuType, PartIndex(part));
        ComboBox_McuTypeChange(view, parts);
    }
    ~TranscriptSetup() { ResetSelections(); }

    [[nodiscard]] int PartIndex(const std::string& id) const
    {
        for (int i = 0; i < view.ComboCount(Combo::McuType); ++i) {
            if (view.ComboItem(Combo::McuType, i).starts_with(id + " "))
                return i;
        }
        ADD_FAILURE() << "no part " << id;
        return -1;
    }

    ProgramFolder folder{{}, false};
    FakeMainView view;
    GridModel flashGrid{kFlashGridInitialRows};
    GridModel eepromGrid{kEepromGridInitialRows};
    PartList parts;
    ScriptedToolLauncher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
    ImageFiles files{view, view, view};
    ChipOperations ops{view, view, view, runner, files, parts};
};

// What the runner made of one played transcript.
struct Seen {
    bool result;
    IndicatorColour fill;
    std::size_t passes;  // captions shown: passes that ended undecided
};

void ExpectOutcome(const Seen& seen, Outcome expected, const std::string& what)
{
    switch (expected) {
    case Outcome::Success:
        EXPECT_TRUE(seen.result) << what;
        EXPECT_EQ(seen.fill, IndicatorColour::Lime) << what;
        break;
    case Outcome::Failure:
        EXPECT_FALSE(seen.result) << what;
        EXPECT_EQ(seen.fill, IndicatorColour::Gray) << what;
        break;
    case Outcome::TimeLimit:
        EXPECT_FALSE(seen.result) << what;
        EXPECT_EQ(seen.fill, IndicatorColour::Yellow) << what;
        EXPECT_EQ(seen.passes, static_cast<std::size_t>(kPassLimit)) << what;
        break;
    }
}

TEST(Transcripts, EveryVersionsRunsGetTheirVerdictWithoutWaitingForAToolThatEnded)
{
    for (std::size_t v = 0; v < 3; ++v) {
        for (const Case& c : kCases) {
            const std::string what = std::string(kVersions[v]) + " " + c.name + " (" + Name(c.outcome[v]) + ")";
            const Transcript t = LoadTranscript(kVersions[v], c.name);
            TranscriptSetup s;
            s.view.SetLabelCaption(Label::CommandLine2, t.opArgs);
            s.launcher.script.push_back(PlayedRun(t, c.files));

            const bool result = s.runner.RunAvrdude(c.name);
            ExpectOutcome({result, s.view.indicatorFill, s.view.captionHistory.size()}, c.outcome[v], what);
            if (c.outcome[v] == Outcome::TimeLimit) {
                EXPECT_EQ(s.launcher.stops, 1) << what;
                continue;
            }
            // The tool had ended: decided in the first pass, no polls for its exit.
            EXPECT_EQ(s.view.pauses, (std::vector<int>{100})) << what;
            // No caption when a text decided; the first pass's when the tool's end did.
            EXPECT_LE(s.view.captionHistory.size(), 1u) << what;
            if (!s.view.captionHistory.empty()) {
                EXPECT_EQ(s.view.captionHistory.front(), "0.0s ... ") << what;
            }
            // A failure ends with the line on how the tool ended.
            const std::string ending = "avrdude.exe ended with exit status " + std::to_string(t.exitStatus);
            EXPECT_EQ(s.view.logLines.back(), c.outcome[v] == Outcome::Failure ? ending : "") << what;
            EXPECT_EQ(s.view.messages.size(), c.outcome[v] == Outcome::Failure ? 1u : 0u) << what;
        }
    }
}

TEST(Transcripts, TheVerdictIsTheSameWhenTheLogArrivesInPieces)
{
    // The tool writes its log a few bytes at every pause (two per pass, and
    // on while the runner polls for its exit) and ends after the last piece:
    // markers are cut anywhere, and the verdict still comes at most one
    // pass after the end.
    for (std::size_t v = 0; v < 3; ++v) {
        for (const Case& c : kCases) {
            const std::string what = std::string(kVersions[v]) + " " + c.name + " (" + Name(c.outcome[v]) + ")";
            const Transcript t = LoadTranscript(kVersions[v], c.name);
            const std::size_t piece = 7 + t.log.size() / 97;
            const std::size_t pieces = (t.log.size() + piece - 1) / piece;
            TranscriptSetup s;
            s.view.SetLabelCaption(Label::CommandLine2, t.opArgs);
            ScriptedToolLauncher::Run run = PlayedRun(t, c.files);
            run.stderrText = t.log.substr(0, piece);
            run.hang = true;
            s.launcher.script.push_back(run);
            std::size_t written = piece;
            s.view.onPause = [&](int milliseconds) {
                (void)milliseconds;
                if (written >= t.log.size())
                    return;
                std::ofstream log("velmora3.log", std::ios::binary | std::ios::app);
                log << t.log.substr(written, piece);
                written += piece;
                if (written >= t.log.size() && t.exitStatus != kCaptureTimedOut)
                    s.launcher.Exit(t.exitStatus);
            };

            const bool result = s.runner.RunAvrdude(c.name);
            ExpectOutcome({result, s.view.indicatorFill, s.view.captionHistory.size()}, c.outcome[v], what);
            if (c.outcome[v] != Outcome::TimeLimit) {
                EXPECT_LE(s.view.captionHistory.size(), pieces / 2 + 1) << what;
            }
            // The memo shows the log as written, whatever the pieces.
            if (c.outcome[v] == Outcome::Success) {
                EXPECT_NE(s.view.LogText().find(t.log), std::string::npos) << what;
            }
        }
    }
}

TEST(Transcripts, AutoDetectionSelectsTheChipInEveryVersion)
{
    struct Row {
        const char* name;
        const char* selectedBefore;
        std::map<std::string, std::string> files;
    };
    const Row rows[] = {
        // 7.x names the signature on every run; 8.x says nothing with the
        // right part, and the result file holds it.
        {"sig-ok", "m328p", {{"velmora1.tmp", kSignatureFile}}},
        {"sig-ok-pty", "m328p", {{"velmora1.tmp", kSignatureFile}}},
        // The wrong part: 7.x "device signature = 0x1e950f", 8.x
        // "Device signature = 1E 95 0F (...)", status 1 and no result file.
        {"sig-mismatch", "m8", {}},
        {"sig-mismatch-F", "m8", {{"velmora1.tmp", kSignatureFile}}},
    };
    for (const char* version : kVersions) {
        for (const Row& row : rows) {
            const std::string what = std::string(version) + " " + row.name;
            TranscriptSetup s(row.selectedBefore);
            s.launcher.script.push_back(PlayedRun(LoadTranscript(version, row.name), row.files));
            s.ops.Button_AutoDetectClick();
            EXPECT_EQ(PartId, "m328p") << what;
            EXPECT_EQ(s.view.ComboIndex(Combo::McuType), s.PartIndex("m328p")) << what;
            EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime) << what;
            EXPECT_TRUE(s.view.messages.empty()) << what;
            EXPECT_EQ(s.view.pauses, (std::vector<int>{100})) << what;
        }
    }
}

TEST(Transcripts, AutoDetectionFailsOnlyWithoutAnySignature)
{
    // 8.1 with the right part names no signature; without its result file
    // nothing is left to select by.
    TranscriptSetup s("m8");
    s.launcher.script.push_back(PlayedRun(LoadTranscript("8.1", "sig-ok"), {}));
    s.ops.Button_AutoDetectClick();
    EXPECT_EQ(PartId, "m8");
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Red);
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kAutoDetectFailedMessage}));

    // A failed run selects nothing, whatever its log says.
    TranscriptSetup t("m8");
    t.launcher.script.push_back(PlayedRun(LoadTranscript("8.1", "port-missing"), {}));
    t.ops.Button_AutoDetectClick();
    EXPECT_EQ(PartId, "m8");
    EXPECT_EQ(t.view.messages, (std::vector<std::string>{kRunFailedMessage}));
}

TEST(Transcripts, AReadWithTheWrongPartFailsInEveryVersion)
{
    for (const char* version : kVersions) {
        TranscriptSetup s("m8");
        Transcript t = LoadTranscript(version, "sig-mismatch");
        s.launcher.script.push_back(PlayedRun(t, {}));
        FlashBuffer.loadedLength = 7;
        s.view.radios[Radio::ReadFlash] = 1;
        s.ops.Button_RdFlashClick();
        EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage})) << version;
        EXPECT_EQ(FlashBuffer.loadedLength, 7) << version;
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray) << version;

        TranscriptSetup c("m8");
        c.launcher.script.push_back(PlayedRun(t, {}));
        c.ops.Button_CalibSigClick();
        EXPECT_EQ(c.view.messages, (std::vector<std::string>{kRunFailedMessage})) << version;
    }
}

}  // namespace
}  // namespace velmora
