// The chip operations end to end against the stand-in tool speaking each
// avrdude generation Velmora meets (its `dialect` key): Velmora's own
// operation logic, the real launcher, an ATmega328P on the board.
//
// Each run's first pause waits until the stand-in has ended (it answers at
// once), so the first pass reads the whole log, whatever the machine's load.
// No pause sleeps: a wait that is not ended by the log or the tool's end
// would run through all its passes at once and show in the pass count.
//
// What they rely on in the runner: a run is judged by how the tool ended (an
// exit status other than 0 fails, "... ended with exit status 1" in the memo;
// a tool that ended without "Thank you." fails at once), and auto-detection
// reads 8.1's "1E 95 0F" form and, without a signature line, the result file.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "buffers/GridModel.h"
#include "catalog/ConfScanner.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tool/ChipOperations.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::ProgramFolder;

// Every dialect, with a line that only it writes, to show that the board
// really spoke it.
struct Dialect {
    const char* name;
    const char* ownLine;
    bool readsWholeFlash;  // takes -D as -A: a Flash read keeps its 0xFF bytes
};

const Dialect kDialects[] = {
    {"classic", "avrdude: Device signature = 0x1e950f\n", false},
    {"7.1", "avrdude: device signature = 0x1e950f (probably m328p)\n", true},
    {"8.1", "\nAvrdude done.  Thank you.\n", true},
};

constexpr std::int32_t kFlashSize = 32768;  // the ATmega328P's

// The program folder, the main window without widgets and the operations,
// as ChipOperationsTest sets them up, with programmer arduino on com1 and an
// ATmega328P on a board that speaks `dialect`.
struct DialectSetup {
    DialectSetup(const char* dialect, const std::string& part)
    {
        ResetSelections();
        folder.WriteSimSettings(std::string("[board]\nchip=m328p\ndialect=") + dialect + "\n");
        SetUpBuffers(flashGrid, eepromGrid);
        std::vector<std::string> items;
        EXPECT_GT(LoadCatalogSection("avrdude.conf", kPartHeader, std::nullopt, items, "part", &parts), 0);
        view.SetComboItems(Combo::McuType, items);
        view.SetComboItems(Combo::PgmType, {"arduino (Arduino)"});
        view.SetComboIndex(Combo::PgmType, 0);
        ComboBox_PgmTypeChange(view);
        view.SetComboText(Combo::Port, "com1");
        ComboBox_PortChange(view);
        SelectPart(part);
        view.onPause = [this](int) { AwaitToolEnd(); };
    }
    ~DialectSetup() { ResetSelections(); }
    DialectSetup(const DialectSetup&) = delete;
    DialectSetup& operator=(const DialectSetup&) = delete;

    // The stand-in answers at once; a generous bound keeps a stuck one from
    // holding the test for ever (the run then fails by its pass count).
    void AwaitToolEnd()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (launcher.Running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    [[nodiscard]] int PartIndex(const std::string& id) const
    {
        for (int i = 0; i < view.ComboCount(Combo::McuType); ++i) {
            if (view.ComboItem(Combo::McuType, i).starts_with(id + " "))
                return i;
        }
        return -1;
    }

    void SelectPart(const std::string& id)
    {
        const int index = PartIndex(id);
        ASSERT_GE(index, 0) << id;
        view.SetComboIndex(Combo::McuType, index);
        ComboBox_McuTypeChange(view, parts);
    }

    // The full passes of the waits so far: each ends with the runner's 500 ms pause.
    [[nodiscard]] long Passes() const { return std::count(view.pauses.begin(), view.pauses.end(), 500); }

    ProgramFolder folder;
    FakeMainView view;
    GridModel flashGrid{kFlashGridInitialRows};
    GridModel eepromGrid{kEepromGridInitialRows};
    PartList parts;
    PosixToolLauncher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
    ImageFiles files{view, view, view};
    ChipOperations ops{view, view, view, runner, files, parts};
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

TEST(DialectOperations, AutoDetectSelectsTheChipFromAWrongPartAndKeepsTheRightOne)
{
    for (const Dialect& dialect : kDialects) {
        for (const char* selected : {"m8", "m328p"}) {
            SCOPED_TRACE(std::string(dialect.name) + ", " + selected + " selected");
            DialectSetup s(dialect.name, selected);
            const int m328p = s.PartIndex("m328p");
            ASSERT_GE(m328p, 0);
            s.ops.Button_AutoDetectClick();
            EXPECT_TRUE(Has(s.folder.ReadFile("velmora3.log"), dialect.ownLine)) << s.folder.ReadFile("velmora3.log");
            EXPECT_EQ(s.view.ComboIndex(Combo::McuType), m328p);
            EXPECT_EQ(PartId, "m328p");
            EXPECT_EQ(CurrentPart, s.parts[static_cast<std::size_t>(m328p)].get());
            EXPECT_EQ(s.view.LabelCaption(Label::CommandLine1), "avrdude.exe -c arduino -P com1 -p m328p");
            EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
            EXPECT_TRUE(s.view.messages.empty()) << s.view.messages.front();
            EXPECT_LE(s.Passes(), 1) << s.view.LogText();
        }
    }
}

TEST(DialectOperations, AReadWithTheWrongPartFailsAndLoadsNothing)
{
    for (const Dialect& dialect : kDialects) {
        SCOPED_TRACE(dialect.name);
        DialectSetup s(dialect.name, "m8");
        FlashBuffer.loadedLength = 7;  // a buffer from before
        s.view.radios[Radio::ReadFlash] = 1;
        s.ops.Button_RdFlashClick();
        const std::string log = s.folder.ReadFile("velmora3.log");
        EXPECT_TRUE(Has(log, "xpected signature for ATmega8 is 1E 93 07")) << log;
        // The tool stopped at the signature, said "Thank you." and ended with
        // status 1: a failure of the run, not a missing file.
        EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
        EXPECT_TRUE(Has(s.view.LogText(), "ended with exit status 1")) << s.view.LogText();
        EXPECT_FALSE(s.folder.Exists("velmora1.tmp"));
        EXPECT_EQ(FlashBuffer.loadedLength, 7);
        EXPECT_LE(s.Passes(), 1);
    }
}

TEST(DialectOperations, AnUnknownProgrammerFailsInTheFirstPasses)
{
    for (const Dialect& dialect : kDialects) {
        SCOPED_TRACE(dialect.name);
        DialectSetup s(dialect.name, "m328p");
        // Typed, as after a catalog that does not fit the tool.
        s.view.SetComboIndex(Combo::PgmType, -1);
        s.view.SetComboText(Combo::PgmType, "nosuchprog");
        ComboBox_PgmTypeChange(s.view);
        s.ops.Button_CalibSigClick();
        const std::string log = s.folder.ReadFile("velmora3.log");
        EXPECT_TRUE(Has(log, "rogrammer id")) << log;
        EXPECT_FALSE(Has(log, "Thank you.")) << log;
        EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
        // The tool ended at once: no wait for the time limit.
        EXPECT_LE(s.Passes(), 1) << s.view.LogText();
        EXPECT_LT(s.view.pauses.size(), 20u);
    }
}

TEST(DialectOperations, AWrittenFlashReadsBack)
{
    for (const Dialect& dialect : kDialects) {
        SCOPED_TRACE(dialect.name);
        DialectSetup s(dialect.name, "m328p");
        constexpr std::int32_t kLength = 301;
        for (std::int32_t i = 0; i < kLength; ++i)
            FlashBuffer.bytes[i] = static_cast<std::uint8_t>(0x11 + i * 7);
        FlashBuffer.loadedLength = kLength;
        s.view.radios[Radio::WriteFlash] = 0;
        s.view.answers = {true};
        s.ops.Button_WrFlashClick();
        ASSERT_EQ(s.view.indicatorFill, IndicatorColour::Lime) << s.view.LogText();
        EXPECT_TRUE(Has(s.folder.ReadFile("velmora3.log"), dialect.ownLine));

        for (std::int32_t i = 0; i < kFlashSize; ++i)
            FlashBuffer.bytes[i] = 0x99;  // overwritten by the read
        FlashBuffer.loadedLength = 0;
        s.view.radios[Radio::ReadFlash] = 1;
        s.ops.Button_RdFlashClick();
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime) << s.view.LogText();
        EXPECT_TRUE(s.view.messages.empty());
        // The written bytes, then the blank rest (in whole words, or all of it).
        EXPECT_EQ(FlashBuffer.loadedLength, dialect.readsWholeFlash ? kFlashSize : kLength + 1);
        bool same = true;
        for (std::int32_t i = 0; i < kLength; ++i)
            same = same && FlashBuffer.bytes[i] == static_cast<std::uint8_t>(0x11 + i * 7);
        EXPECT_TRUE(same);
        bool blank = true;
        for (std::int32_t i = kLength; i < FlashBuffer.loadedLength; ++i)
            blank = blank && FlashBuffer.bytes[i] == 0xFF;
        EXPECT_TRUE(blank);
        EXPECT_LE(s.Passes(), 2);
    }
}

}  // namespace
}  // namespace velmora
