#include "fuses/ModernFuseWorkflow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/ProgModes.h"
#include "catalog/Selections.h"
#include "fuses/FuseWorkflow.h"
#include "fuses/LockFuseBits.h"
#include "tests/support/RecordedAnswers.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/FakeModernFuseDialog.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::DebianDetails;
using testing::FakeMainView;
using testing::FakeModernFuseDialog;
using testing::FuseIndex;
using testing::SettingIndex;
using testing::ProgramFolder;
using testing::RecordedAnswer;
using testing::ScriptedToolLauncher;

// The classic dialog, which these parts must never reach.
class UnusedClassicDialog : public LockFuseDialog {
public:
    void ResetColumns() override { ++calls; }
    void HideGroup(ByteMemory) override { ++calls; }
    void ShowByteBits(ByteMemory, int) override { ++calls; }
    bool ShowModal() override
    {
        ++calls;
        return false;
    }
    int calls = 0;
};

// Sets a whole memory's value through its bits, as the bit boxes do.
bool SetValue(ModernFuseModel& model, const std::string& memory, std::uint32_t value)
{
    const std::size_t fuse = FuseIndex(model, memory);
    if (fuse == model.Fuses().size())
        return false;
    bool all = true;
    for (int bit = 0; bit < static_cast<int>(8 * model.Fuses()[fuse].memory.size); ++bit)
        all = model.SetBit(fuse, bit, ((value >> bit) & 1u) != 0) && all;
    return all;
}

// The workflow through the main window's dispatch, with the real runner over
// a scripted launcher that plays a UPDI chip: "-U mem:r:file:h" writes the
// memory's bytes as avrdude does ("0x0", "0x5c,0xc5,0xc5,0x5c"), a memory
// the chip lacks gets no file (the tool passes it over), "-U mem:w:V:m"
// stores V; the probe gets a recorded answer of avrdude.
class ModernFuseWorkflowTest : public ::testing::Test {
protected:
    ModernFuseWorkflowTest() : folder("# no catalog needed\n", false) {}

    void SetUp() override
    {
        if (DebianDetails().parts.empty())
            GTEST_SKIP() << testing::kDebianConf << " is not installed";
        ResetSelections();
        ResetFuseBytes();
        CatalogDetails = DebianDetails();
        CurrentPart = &record;
        workflow.SetDialog(&classic);
        workflow.SetModernDialog(&dialog);
        workflow.SetConfigProbe(&probe);
        launcher.respond = [this](const std::vector<std::string>& arguments) { return PlayChip(arguments); };
        ChoosePart("t1614");
    }
    void TearDown() override
    {
        ResetSelections();
        CatalogDetails.Clear();
        EXPECT_EQ(classic.calls, 0);
    }

    void ChoosePart(const std::string& id)
    {
        PartId = id;
        const PartDetails* part = CatalogDetails.FindPart(id);
        ASSERT_NE(part, nullptr) << id;
        chip.clear();
        // A blank chip as the data sheets give it; an unlocked lock.
        for (const ConfMemory& fuse : part->fuses)
            chip[fuse.name] = {fuse.size, 0x00};
        if (const ConfMemory* lock = part->Lock())
            chip[lock->name] = {lock->size, lock->size == 4 ? 0x5CC5C55Cu : lock->name == "lockbits" ? 0xFFu : 0xC5u};
    }

    ScriptedToolLauncher::Run PlayChip(const std::vector<std::string>& arguments)
    {
        ScriptedToolLauncher::Run run;
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == "-T") {
                run.stderrText = toolAnswer + "\navrdude done.  Thank you.\n";
                return run;
            }
        }
        std::vector<std::string> written;
        for (const std::string& argument : arguments) {
            const std::size_t first = argument.find(':');
            if (first == std::string::npos || argument.size() < first + 3 || argument[first + 2] != ':')
                continue;
            const std::string memory = argument.substr(0, first);
            const std::string rest = argument.substr(first + 3);
            const std::string value = rest.substr(0, rest.rfind(':'));
            auto known = chip.find(memory);
            if (argument[first + 1] == 'r') {
                if (known != chip.end())
                    run.files[value] = ByteListText(known->second.second, known->second.first) + "\n";
                if (garbled == memory)
                    run.files[value] = "0xzz\n";
            } else if (argument[first + 1] == 'w') {
                // Every write is recorded, also of a memory this chip lacks.
                written.push_back(argument);
                if (known == chip.end())
                    continue;
                const std::optional<std::uint32_t> parsed = ParseByteList(value, known->second.first);
                ASSERT_RESULT(parsed.has_value());
                known->second.second = *parsed;
            }
        }
        if (!written.empty()) {
            writes.push_back(written);
            // The run's header line, as the runner wrote it before the start.
            const std::string log = folder.ReadFile(kLogFileName);
            writeTitles.push_back(log.substr(0, log.find('\n')));
        }
        return run;
    }
    // gtest's ASSERT macros return void; this one is for a function that returns a run.
    static void ASSERT_RESULT(bool ok) { EXPECT_TRUE(ok); }

    [[nodiscard]] std::vector<std::string> ReadRuns() const
    {
        std::vector<std::string> reads;
        for (const auto& start : launcher.starts) {
            std::string memories;
            for (const std::string& argument : start)
                if (argument.find(":r:") != std::string::npos)
                    memories += (memories.empty() ? "" : " ") + argument.substr(0, argument.find(':'));
            if (!memories.empty())
                reads.push_back(memories);
        }
        return reads;
    }
    [[nodiscard]] int Probes() const
    {
        int probes = 0;
        for (const auto& start : launcher.starts)
            probes += !start.empty() && start.front() == "-c" && start.size() > 1 && start[1] == "dryrun" ? 1 : 0;
        return probes;
    }

    ProgramFolder folder;
    FakeMainView view;
    ScriptedToolLauncher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
    FuseWorkflow workflow{view, view, runner};
    ConfigProbe probe{launcher, view};
    FakeModernFuseDialog dialog;
    UnusedClassicDialog classic;
    PartMemoryInfo record;

    std::string toolAnswer = RecordedAnswer("7.3-t1614-config-a-vv.log");
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> chip;  // memory -> size, value
    std::string garbled;  // a memory whose read gives no value
    std::vector<std::vector<std::string>> writes;
    std::vector<std::string> writeTitles;
};

TEST_F(ModernFuseWorkflowTest, OneRunReadsEveryFuseAndTheLockWithNamesFromTheTool)
{
    chip["fuse2"].second = 0x7E;
    chip["fuse5"].second = 0xF6;
    workflow.Button_FusesLocksClick();

    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_THAT(launcher.starts[0], ElementsAre("-c", "dryrun", "-p", "t1614", "-T", "config -a -v -v"));
    EXPECT_TRUE(launcher.outputToLog[0]);
    EXPECT_FALSE(launcher.outputToLog[1]);
    EXPECT_EQ(view.LabelCaption(Label::CommandLine2),
              "-U fuse0:r:velmora-fuse0.tmp:h -U fuse1:r:velmora-fuse1.tmp:h -U fuse2:r:velmora-fuse2.tmp:h "
              "-U fuse4:r:velmora-fuse4.tmp:h -U fuse5:r:velmora-fuse5.tmp:h -U fuse6:r:velmora-fuse6.tmp:h "
              "-U fuse7:r:velmora-fuse7.tmp:h -U fuse8:r:velmora-fuse8.tmp:h -U lock:r:velmora-lock.tmp:h ");
    EXPECT_THAT(view.LogText(), HasSubstr("Read fuses and lock..."));
    ASSERT_EQ(dialog.shown.size(), 1u);
    const ModernFuseModel& model = dialog.shown[0];
    EXPECT_TRUE(model.NamesFromTool());
    EXPECT_EQ(model.Fuses()[2].read, 0x7Eu);
    EXPECT_EQ(model.Fuses()[4].read, 0xF6u);
    EXPECT_EQ(model.Lock()->read, 0xC5u);
    EXPECT_EQ(model.Lock()->Choice(), LockChoice::Unlocked);
    const ModernFuse& bodcfg = model.Fuses()[1];
    EXPECT_EQ(bodcfg.memory.Caption(), "bodcfg (fuse1)");
    EXPECT_EQ(bodcfg.settings[SettingIndex(bodcfg, "bodlevel")].Value(2)->description, "brownout detection at 2.6 V");
    // The exchange files are gone again.
    for (const char* memory : {"fuse0", "fuse5", "lock"})
        EXPECT_FALSE(folder.Exists(ModernFuseWorkflow::ExchangeFile(memory))) << memory;
    EXPECT_TRUE(writes.empty());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(ModernFuseWorkflowTest, WithoutConfigTheBytesShowTheirBits)
{
    toolAnswer = RecordedAnswer("7.1-t1614-config-T.log");
    workflow.Button_FusesLocksClick();
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_FALSE(dialog.shown[0].NamesFromTool());
    EXPECT_TRUE(dialog.shown[0].Fuses()[1].ShowsBits());
    EXPECT_EQ(dialog.shown[0].Fuses()[4].settings.at(0).name, "rstpincfg");
}

TEST_F(ModernFuseWorkflowTest, TheToolIsAskedOncePerPartInASession)
{
    workflow.Button_FusesLocksClick();
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(Probes(), 1);
    ChoosePart("m4809");
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(Probes(), 2);
    EXPECT_EQ(probe.Runs(), 2);
    EXPECT_EQ(ReadRuns().size(), 3u);
}

// A probe that never ends is stopped after its passes, without real time:
// the use goes on without names. One cancelled by a click on the indicator
// (or the window's close) ends the use before any chip run, and the next
// use asks again.
TEST_F(ModernFuseWorkflowTest, AProbeIsBoundedAndACancelEndsTheUse)
{
    ScriptedToolLauncher::Run hanging;
    hanging.hang = true;
    launcher.script = {hanging};
    // The pauses before the read run starts are the probe's.
    std::size_t probePauses = 0;
    launcher.respond = [&](const std::vector<std::string>& arguments) {
        if (probePauses == 0)
            probePauses = view.pauses.size();
        return PlayChip(arguments);
    };
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(probePauses, static_cast<std::size_t>(ConfigProbe::kPasses));
    EXPECT_EQ(std::count(view.pauses.begin(), view.pauses.begin() + static_cast<long>(probePauses),
                         ConfigProbe::kPassMilliseconds),
              ConfigProbe::kPasses);
    EXPECT_EQ(launcher.stops, 1);
    launcher.respond = [this](const std::vector<std::string>& arguments) { return PlayChip(arguments); };
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_FALSE(dialog.shown[0].NamesFromTool());

    ChoosePart("m4809");
    launcher.script = {hanging};
    view.onProcessEvents = [] { WaitTicks = kPassLimit; };
    workflow.Button_FusesLocksClick();
    view.onProcessEvents = nullptr;
    EXPECT_EQ(ReadRuns().size(), 1u);
    EXPECT_EQ(dialog.shown.size(), 1u);
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(Probes(), 3);
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_TRUE(dialog.shown[1].NamesFromTool());
}

TEST_F(ModernFuseWorkflowTest, ChangedBytesAreNamedWrittenLockLastAndReadAgain)
{
    chip["fuse5"].second = 0xF6;
    dialog.edits.push_back([](ModernFuseModel& model) {
        const std::size_t bodcfg = FuseIndex(model, "fuse1");
        EXPECT_TRUE(model.SetSetting(bodcfg, SettingIndex(model.Fuses()[bodcfg], "bodlevel"), 2));
        EXPECT_TRUE(model.SetLock(LockChoice::Locked));
        return true;
    });
    view.answers = {true, true};

    workflow.Button_FusesLocksClick();

    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_THAT(view.questions[0], HasSubstr("lock 0xc5 -> 0x3a: the chip is locked"));
    EXPECT_EQ(view.questions[1], "Write bodcfg,lock to chip.\nbodcfg 0x00 -> 0x40\nlock 0xc5 -> 0x3a\nAre you sure?");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_THAT(writes[0], ElementsAre("fuse1:w:0x40:m", "lock:w:0x3a:m"));
    EXPECT_THAT(writeTitles, ElementsAre(HasSubstr(": Write bodcfg,lock to chip...")));
    EXPECT_EQ(ReadRuns().size(), 2u);
    ASSERT_EQ(dialog.notes.size(), 2u);
    EXPECT_EQ(dialog.notes[1], "Written and read again: bodcfg 0x40; lock 0x3a.");
    EXPECT_EQ(dialog.shown[1].Fuses()[1].read, 0x40u);
    EXPECT_FALSE(dialog.shown[1].AnyChange());
    EXPECT_EQ(chip["fuse1"].second, 0x40u);
}

TEST_F(ModernFuseWorkflowTest, AByteThatReadsBackOtherwiseIsNamed)
{
    dialog.edits.push_back([](ModernFuseModel& model) { return SetValue(model, "fuse6", 0x07); });
    view.answers = {true};
    // The chip keeps only the low two bits of syscfg1.
    launcher.respond = [this](const std::vector<std::string>& arguments) {
        auto run = PlayChip(arguments);
        chip["fuse6"].second &= 0x03;
        return run;
    };
    workflow.Button_FusesLocksClick();
    ASSERT_EQ(dialog.notes.size(), 2u);
    EXPECT_EQ(dialog.notes[1], "Written and read again: syscfg1 0x03 (written 0x07).");
}

TEST_F(ModernFuseWorkflowTest, CancelOrNoWritesNothing)
{
    auto bodlevel = [](ModernFuseModel& model) { return SetValue(model, "fuse1", 0x40); };
    dialog.edits = {[](ModernFuseModel& model) {
                        SetValue(model, "fuse1", 0x40);
                        return false;
                    },
                    bodlevel};
    workflow.Button_FusesLocksClick();
    view.answers = {false};
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(chip["fuse1"].second, 0u);
}

// The guard's rules on the parts they are for: No writes nothing, Yes to the
// warning and the question writes, and the rule with no way back also needs
// the part's name typed.
struct GuardCase {
    const char* label;
    const char* part;
    std::function<bool(ModernFuseModel&)> edit;
    const char* warning;
    const char* written;
    bool typed = false;
};

void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.label; }

// An AVR EB part as avrdude 7.3's file lists it (Debian's 7.1 has none).
PartDetails Avr16eb32()
{
    PartDetails part;
    part.ids = {"avr16eb32"};
    part.desc = "AVR16EB32";
    part.progModes = kPmSpm | kPmUpdi;
    part.fuses = {ConfMemory{"fuse5", {"syscfg0"}, 1, false, false, 0xD0, 0xF9},
                  ConfMemory{"fusea", {"pdicfg"}, 2, false, false, 0x03, 0xFFF3}};
    part.locks = {ConfMemory{"lock", {}, 4, false, false, 0x5CC5C55C, std::nullopt}};
    return part;
}

class ModernGuardFlowTest : public ModernFuseWorkflowTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    void SetUp() override
    {
        ModernFuseWorkflowTest::SetUp();
        if (IsSkipped())
            return;
        CatalogDetails.parts.push_back(Avr16eb32());
        toolAnswer = RecordedAnswer("7.1-t1614-config-T.log");
        ChoosePart(GetParam().part);
        chip["fuse5"].second = PartId == "avr16eb32" || PartId == "avr64dd32" ? 0xD0 : 0xF6;
        if (chip.count("fusea"))
            chip["fusea"].second = 0x0003;
        if (PartId == "t10")
            chip["fuse"].second = 0xFF;
        dialog.edits.push_back(GetParam().edit);
    }
};

TEST_P(ModernGuardFlowTest, NoWritesNothing)
{
    view.answers = {false};
    dialog.typed = PartId;
    workflow.Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_THAT(view.questions[0], HasSubstr(GetParam().warning));
    EXPECT_TRUE(view.questions[0].starts_with("Warning! This write can lock you out of the chip.\n"));
    // Asked as the guard's warning, whose box answers Return with No.
    EXPECT_THAT(view.warnings, ElementsAre(view.questions[0]));
    EXPECT_TRUE(dialog.typedQuestions.empty());
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(ReadRuns().size(), 1u);
}

TEST_P(ModernGuardFlowTest, YesWrites)
{
    view.answers = {true, true};
    dialog.typed = std::string(CatalogDetails.FindPart(PartId)->desc);
    workflow.Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_TRUE(view.questions[1].ends_with("\nAre you sure?")) << view.questions[1];
    EXPECT_THAT(view.warnings, ElementsAre(view.questions[0]));  // the write's own question is no warning
    EXPECT_EQ(dialog.typedQuestions.size(), GetParam().typed ? 1u : 0u);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_THAT(writes[0], ElementsAre(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ModernGuardFlowTest,
    ::testing::Values(
        GuardCase{"tinyResetPinToGpio", "t1614",
                  [](ModernFuseModel& m) {
                      const std::size_t f = FuseIndex(m, "fuse5");
                      return m.SetSetting(f, SettingIndex(m.Fuses()[f], "rstpincfg"), 0);
                  },
                  "syscfg0 0xf6 -> 0xf2: the reset pin (RSTPINCFG) becomes GPIO", "fuse5:w:0xf2:m"},
        GuardCase{"tinyResetPinToReset", "t202",
                  [](ModernFuseModel& m) {
                      const std::size_t f = FuseIndex(m, "fuse5");
                      return m.SetSetting(f, SettingIndex(m.Fuses()[f], "rstpincfg"), 2);
                  },
                  "syscfg0 0xf6 -> 0xfa: the reset pin (RSTPINCFG) becomes RESET", "fuse5:w:0xfa:m"},
        GuardCase{"ddUpdiPinToGpio", "avr64dd32",
                  [](ModernFuseModel& m) {
                      const std::size_t f = FuseIndex(m, "fuse5");
                      return m.SetSetting(f, SettingIndex(m.Fuses()[f], "updipincfg"), 0);
                  },
                  "syscfg0 0xd0 -> 0xc0: the UPDI pin (UPDIPINCFG) becomes GPIO", "fuse5:w:0xc0:m"},
        GuardCase{"ebUpdiPinToGpio", "avr16eb32", [](ModernFuseModel& m) { return SetValue(m, "fuse5", 0xC0); },
                  "the UPDI pin (UPDIPINCFG) becomes GPIO", "fuse5:w:0xc0:m"},
        GuardCase{"tinyLock", "t1614", [](ModernFuseModel& m) { return m.SetLock(LockChoice::Locked); },
                  "lock 0xc5 -> 0x3a: the chip is locked", "lock:w:0x3a:m"},
        GuardCase{"megaLock", "m4809", [](ModernFuseModel& m) { return m.SetLock(LockChoice::Locked); },
                  "lock 0xc5 -> 0x3a: the chip is locked", "lock:w:0x3a:m"},
        GuardCase{"daLockKey", "avr128da48", [](ModernFuseModel& m) { return m.SetLock(LockChoice::Locked); },
                  "lock 0x5cc5c55c -> 0xa33a3aa3: the chip is locked", "lock:w:0xa3,0x3a,0x3a,0xa3:m"},
        GuardCase{"ebNvmAccessForGood", "avr16eb32",
                  [](ModernFuseModel& m) {
                      const std::size_t f = FuseIndex(m, "fusea");
                      return m.SetSetting(f, SettingIndex(m.Fuses()[f], "nvmlevel"), 2) &&
                             m.SetSetting(f, SettingIndex(m.Fuses()[f], "nvmkey"), 0xB45);
                  },
                  "pdicfg 0x0003 -> 0xb452: NVM access through UPDI is disabled for good", "fusea:w:0x52,0xb4:m",
                  true},
        GuardCase{"t10Rstdisbl", "t10",
                  [](ModernFuseModel& m) {
                      const std::size_t f = FuseIndex(m, "fuse");
                      return m.SetSetting(f, SettingIndex(m.Fuses()[f], "rstdisbl"), 0);
                  },
                  "fuse 0xff -> 0xfe: RSTDISBL programmed", "fuse:w:0xfe:m"},
        GuardCase{"t10LockBits", "t10", [](ModernFuseModel& m) { return m.SetLock(LockChoice::Locked); },
                  "lockbits 0xff -> 0xfc: the chip is locked", "lockbits:w:0xfc:m"}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.label); });

// The one rule with no way back asks for the part's name as well: a wrong
// name says so and writes nothing, a cancelled question writes nothing.
TEST_F(ModernFuseWorkflowTest, TheNameMustBeTypedWhereThereIsNoWayBack)
{
    CatalogDetails.parts.push_back(Avr16eb32());
    ChoosePart("avr16eb32");
    chip["fusea"].second = 0x0003;
    const auto disableForGood = [](ModernFuseModel& m) {
        const std::size_t f = FuseIndex(m, "fusea");
        return m.SetSetting(f, SettingIndex(m.Fuses()[f], "nvmlevel"), 2) &&
               m.SetSetting(f, SettingIndex(m.Fuses()[f], "nvmkey"), 0xB45);
    };
    dialog.edits = {disableForGood, disableForGood};
    view.answers = {true, true};
    dialog.typed = "avr16eb3";
    workflow.Button_FusesLocksClick();
    EXPECT_THAT(dialog.typedQuestions.at(0), HasSubstr("Type the part's name, AVR16EB32, to write it anyway:"));
    EXPECT_THAT(view.messages, ElementsAre("\"avr16eb3\" is not the part's name, AVR16EB32: nothing was written."));

    dialog.typed.reset();
    view.answers = {true, true};
    workflow.Button_FusesLocksClick();
    EXPECT_EQ(dialog.typedQuestions.size(), 2u);
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(chip["fusea"].second, 0x0003u);
}

TEST_F(ModernFuseWorkflowTest, AHarmlessChangeAsksOnlyTheQuestion)
{
    ChoosePart("avr128da48");
    chip["fuse5"].second = 0xC0;
    toolAnswer = RecordedAnswer("7.3-avr128da48-config-a.log");
    // The DA's reset pin to GPIO: a dedicated UPDI pin stays.
    dialog.edits.push_back([](ModernFuseModel& m) {
        const std::size_t f = FuseIndex(m, "fuse5");
        return m.SetSetting(f, SettingIndex(m.Fuses()[f], "rstpincfg"), 0) &&
               m.SetSetting(f, SettingIndex(m.Fuses()[f], "crcsrc"), 1);
    });
    view.answers = {true};
    workflow.Button_FusesLocksClick();
    EXPECT_THAT(view.questions, ElementsAre("Write syscfg0 to chip.\nsyscfg0 0xc0 -> 0x40\nAre you sure?"));
    EXPECT_TRUE(view.warnings.empty());
    ASSERT_EQ(writes.size(), 1u);
}

// No tool run writes a byte that the dialog did not read, for every part and
// every fuse and lock memory: the tool passes the memory over in the read
// (no file), and the dialog then tries to change every byte and the lock.
TEST_F(ModernFuseWorkflowTest, NoRunWritesAMemoryThatWasNotRead)
{
    toolAnswer = RecordedAnswer("7.1-t1614-config-T.log");
    for (const char* id : {"t1614", "t3216", "t202", "m4809", "avr128da48", "avr64dd32", "t10"}) {
        ChoosePart(id);
        std::vector<std::string> memories;
        for (const auto& [memory, value] : chip)
            memories.push_back(memory);
        for (const std::string& unread : memories) {
            SCOPED_TRACE(std::string(id) + " " + unread);
            ChoosePart(id);
            chip.erase(unread);
            writes.clear();
            dialog.edits = {[](ModernFuseModel& model) {
                for (std::size_t f = 0; f < model.Fuses().size(); ++f)
                    for (int bit = 0; bit < static_cast<int>(8 * model.Fuses()[f].memory.size); ++bit)
                        (void)model.SetBit(f, bit, true);
                (void)model.SetLock(LockChoice::Locked);
                return true;
            }};
            view.answers = {true, true};
            workflow.Button_FusesLocksClick();
            ASSERT_EQ(writes.size(), 1u);
            for (const std::string& argument : writes[0])
                EXPECT_FALSE(argument.starts_with(unread + ":")) << argument;
            EXPECT_EQ(writes[0].size(), memories.size() - 1);
        }
    }
}

TEST_F(ModernFuseWorkflowTest, AnAnswerThatIsNoValueShowsNothing)
{
    garbled = "fuse2";
    workflow.Button_FusesLocksClick();
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_THAT(view.messages,
                ElementsAre("The tool's answer for osccfg (\"0xzz\") is not a value of 1 byte: nothing is shown."));
    EXPECT_FALSE(folder.Exists(ModernFuseWorkflow::ExchangeFile("fuse5")));
}

TEST_F(ModernFuseWorkflowTest, AFailedReadShowsNoDialog)
{
    launcher.respond = [this](const std::vector<std::string>& arguments) {
        ScriptedToolLauncher::Run run = PlayChip(arguments);
        if (arguments.size() > 1 && arguments[1] != "dryrun") {
            run.stderrText = "avrdude: UPDI link initialization failed\n";
            run.exitStatus = 1;
        }
        return run;
    };
    workflow.Button_FusesLocksClick();
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_THAT(view.messages, ElementsAre(kRunFailedMessage));

    // A chip that answers for none of the memories.
    launcher.respond = [this](const std::vector<std::string>& arguments) { return PlayChip(arguments); };
    chip.clear();
    view.messages.clear();
    workflow.Button_FusesLocksClick();
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_THAT(view.messages, ElementsAre("The tool read no fuse or lock byte of ATtiny1614."));
}

TEST_F(ModernFuseWorkflowTest, AClassicPartKeepsTheClassicDialog)
{
    PartId = "m328p";
    workflow.SetModernDialog(nullptr);
    workflow.Button_FusesLocksClick();
    workflow.SetModernDialog(&dialog);
    const int withoutModernDialog = classic.calls;
    EXPECT_GT(withoutModernDialog, 0);
    workflow.Button_FusesLocksClick();
    EXPECT_GT(classic.calls, withoutModernDialog);
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(Probes(), 0);
    classic.calls = 0;
}

}  // namespace
}  // namespace velmora
