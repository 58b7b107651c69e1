#include "tool/ChipOperations.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <type_traits>

#include <gtest/gtest.h>

#include "buffers/GridModel.h"
#include "catalog/ConfScanner.h"
#include "catalog/ProgModes.h"
#include "catalog/Selections.h"
#include "tool/BootSectionTrap.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/HexRecords.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::ProgramFolder;
using testing::ScriptedToolLauncher;

TEST(ExtractSignature, TakesEightCharactersAfterTheMarkerAndOneMore)
{
    const std::pair<std::string, std::string> rows[] = {
        {"avrdude.exe: Device signature = 0x1e9307\n", "0x1e9307"},
        // avrdude 7 writes the marker with a lower-case d.
        {"avrdude: device signature = 0x1e950f (probably m328p)\n", "0x1e950f"},
        // The first marker of either spelling counts.
        {"device signature = 0x1e950f\nDevice signature = 0x1e9307\n", "0x1e950f"},
        {"Device signature = 0x1e9307\ndevice signature = 0x1e950f\n", "0x1e9307"},
        // Shorter when the text ends sooner, empty past its end.
        {"Device signature = 0x1e", "0x1e"},
        {"Device signature =", ""},
        // Without the marker: from the 19th character of the log.
        {"#1: Auto-detect MCU part...\n", "U part.."},
        {"short", ""},
        // Only the first letter's case is free: this marker is not found.
        {"DEVICE SIGNATURE = 0x1e9307", " 0x1e930"},
    };
    for (const auto& [log, expected] : rows)
        EXPECT_EQ(ExtractSignature(log), expected) << log;
}

TEST(FileNamePart, CutsAfterTheLastSeparator)
{
    const std::pair<std::string, std::string> rows[] = {
        {"C:\\work\\image.hex", "image.hex"}, {"/home/user/image.hex", "image.hex"},
        {"C:image.hex", "image.hex"},         {"image.hex", "image.hex"},
        {"C:\\work\\", ""},                   {"", ""},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(FileNamePart(path), expected) << path;
}

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_TOOL_FIXTURES) + "/avrdude71/" + name + ".log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The main window over a program folder with the demo catalog and the
// stand-in tool (an ATmega8 on the board unless the test says otherwise),
// usbasp on usb chosen and the given part selected.
template <typename Launcher>
struct ChipSetup {
    explicit ChipSetup(const std::string& part = "m8")
    {
        ResetSelections();
        view.realTimeScale = 0.02;
        // The stand-in always ends by itself: wait for that, not for a number of passes.
        if constexpr (std::is_same_v<Launcher, PosixToolLauncher>)
            view.pauseUntil = [this] { return !launcher.Running(); };
        SetUpBuffers(flashGrid, eepromGrid);
        std::vector<std::string> items;
        EXPECT_GT(LoadCatalogSection("avrdude.conf", kPartHeader, std::nullopt, items, "part", &parts), 0);
        view.SetComboItems(Combo::McuType, items);
        view.SetComboItems(Combo::PgmType, {"usbasp (USBasp, http://www.fischl.de/usbasp/)"});
        view.SetComboIndex(Combo::PgmType, 0);
        ComboBox_PgmTypeChange(view);
        view.SetComboText(Combo::Port, "usb");
        ComboBox_PortChange(view);
        SelectPart(part);
    }
    ~ChipSetup() { ResetSelections(); }

    void SelectPart(const std::string& id)
    {
        for (int i = 0; i < view.ComboCount(Combo::McuType); ++i) {
            if (view.ComboItem(Combo::McuType, i).starts_with(id + " ")) {
                view.SetComboIndex(Combo::McuType, i);
                ComboBox_McuTypeChange(view, parts);
                return;
            }
        }
        ADD_FAILURE() << "no part " << id;
    }

    [[nodiscard]] int PartIndex(const std::string& id) const
    {
        for (int i = 0; i < view.ComboCount(Combo::McuType); ++i) {
            if (view.ComboItem(Combo::McuType, i).starts_with(id + " "))
                return i;
        }
        return -1;
    }

    // The command text the runner wrote into the log (its second line).
    [[nodiscard]] std::string LoggedCommand() const
    {
        const std::string log = folder.ReadFile("velmora3.log");
        const std::size_t first = log.find('\n');
        const std::size_t second = log.find('\n', first + 1);
        return first == std::string::npos ? std::string() : log.substr(first + 1, second - first - 1);
    }

    static void Fill(MemoryBuffer& buffer, std::int32_t length, std::uint8_t seed)
    {
        for (std::int32_t i = 0; i < length; ++i)
            buffer.bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
        buffer.loadedLength = length;
    }

    static bool Holds(const MemoryBuffer& buffer, std::int32_t length, std::uint8_t seed)
    {
        for (std::int32_t i = 0; i < length; ++i) {
            if (buffer.bytes[i] != static_cast<std::uint8_t>(seed + i * 7))
                return false;
        }
        return true;
    }

    ProgramFolder folder;
    FakeMainView view;
    GridModel flashGrid{kFlashGridInitialRows};
    GridModel eepromGrid{kEepromGridInitialRows};
    PartList parts;
    Launcher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
    ImageFiles files{view, view, view};
    ChipOperations ops{view, view, view, runner, files, parts};
};

using ToolSetup = ChipSetup<PosixToolLauncher>;
using ScriptedSetup = ChipSetup<ScriptedToolLauncher>;

constexpr const char* kBase = "avrdude.exe -c usbasp -P usb -p m8";

TEST(ChipOperations, ReadFlashFillsTheBufferWithTheChip)
{
    ToolSetup s;
    // Program the simulated chip behind Velmora's back.
    std::string seed(200, '\0');
    for (std::size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<char>(0x23 + i * 7);
    s.folder.WriteFile("seed.bin", seed);
    PosixToolLauncher direct;
    ASSERT_TRUE(direct.Start("./avrdude.exe", {"-c", "usbasp", "-P", "usb", "-p", "m8", "-D", "-U", "flash:w:seed.bin:r"},
                             "seed.log"));
    // Up to a minute: a heavily parallel test run can hold a starting process back for seconds.
    for (int i = 0; i < 6000 && direct.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(direct.ExitStatus(), 0) << s.folder.ReadFile("seed.log");

    s.view.radios[Radio::ReadFlash] = 1;
    s.ops.Button_RdFlashClick();
    EXPECT_EQ(s.LoggedCommand(), std::string(kBase) + "  -D -q -U flash:r:velmora1.tmp:r");
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    EXPECT_EQ(FlashBuffer.loadedLength, 200);
    EXPECT_TRUE(ToolSetup::Holds(FlashBuffer, 200, 0x23));
    EXPECT_TRUE(s.view.messages.empty());
}

TEST(ChipOperations, WriteAndReadEachMemoryThroughTheChip)
{
    struct Row {
        const char* memory;
        MemoryBuffer& buffer;
        Radio writeRadio;
        Radio readRadio;
        void (ChipOperations::*write)();
        void (ChipOperations::*read)();
        const char* question;
        std::int32_t length;
        std::uint8_t seed;
        std::int32_t readBack;  // the tool reads Flash up to its last byte that is not 0xFF, in whole words
    };
    const Row rows[] = {
        {"flash", FlashBuffer, Radio::WriteFlash, Radio::ReadFlash, &ChipOperations::Button_WrFlashClick,
         &ChipOperations::Button_RdFlashClick, "Write Flash buffer to chip.\nAre you sure?", 301, 0x11, 302},
        {"eeprom", EepromBuffer, Radio::WriteEeprom, Radio::ReadEeprom, &ChipOperations::Button_WrEepromClick,
         &ChipOperations::Button_RdEepromClick, "Write Eeprom buffer to chip.\nAre you sure?", 512, 0x05, 512},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.memory);
        ToolSetup s;
        ToolSetup::Fill(row.buffer, row.length, row.seed);
        s.view.radios[row.writeRadio] = 0;
        s.view.answers = {true};
        (s.ops.*row.write)();
        EXPECT_EQ(s.view.questions, (std::vector<std::string>{row.question}));
        EXPECT_EQ(s.LoggedCommand(), std::string(kBase) + "  -D -q -U " + row.memory + ":w:velmora1.tmp:r");
        ASSERT_EQ(s.view.indicatorFill, IndicatorColour::Lime);

        ToolSetup::Fill(row.buffer, 600, 0x99);  // overwritten by the read
        s.view.radios[row.readRadio] = 1;
        (s.ops.*row.read)();
        EXPECT_EQ(s.LoggedCommand(), std::string(kBase) + "  -D -q -U " + row.memory + ":r:velmora1.tmp:r");
        EXPECT_EQ(row.buffer.loadedLength, row.readBack);
        EXPECT_TRUE(ToolSetup::Holds(row.buffer, row.length, row.seed));
        if (row.readBack > row.length) {
            EXPECT_EQ(row.buffer.bytes[row.length], 0xFF);
        }
        EXPECT_TRUE(s.view.messages.empty());
    }
}

TEST(ChipOperations, EraseLeavesFlashBlankAndRunsWithoutDashD)
{
    ToolSetup s;
    ToolSetup::Fill(FlashBuffer, 64, 0x30);
    s.view.answers = {true, true};
    s.ops.Button_WrFlashClick();
    ASSERT_EQ(s.view.indicatorFill, IndicatorColour::Lime);

    s.ops.Button_EraseClick();
    EXPECT_EQ(s.view.questions.back(), "Erase entire chip.\nAre you sure?");
    EXPECT_EQ(s.LoggedCommand(), std::string(kBase) + "  -q -e");
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);

    // An erased Flash is all 0xFF, which the tool reads as nothing.
    s.view.radios[Radio::ReadFlash] = 1;
    s.ops.Button_RdFlashClick();
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    EXPECT_TRUE(s.folder.Exists("velmora1.tmp"));
    EXPECT_EQ(s.folder.ReadFile("velmora1.tmp"), "");
}

TEST(ChipOperations, NoToAQuestionDoesNothing)
{
    ToolSetup s;
    ToolSetup::Fill(FlashBuffer, 16, 0x01);
    s.view.edits[Edit::FlashFileName] = (s.folder.Path() / "image.hex").string();
    s.view.radios[Radio::WriteFlash] = 0;
    s.ops.Button_WrFlashClick();
    s.ops.Button_EraseClick();
    s.view.radios[Radio::WriteFlash] = 1;
    s.ops.Button_WrFlashClick();
    EXPECT_EQ(s.view.questions.size(), 3u);
    EXPECT_FALSE(s.folder.Exists("velmora3.log"));
    EXPECT_FALSE(s.folder.Exists("velmora1.tmp"));
    EXPECT_FALSE(s.folder.Exists("image.hex"));
    EXPECT_TRUE(s.view.fillHistory.empty());

    // No write item chosen: not even a question.
    s.view.radios[Radio::WriteFlash] = -1;
    s.ops.Button_WrFlashClick();
    EXPECT_EQ(s.view.questions.size(), 3u);
}

// A chip write of a buffer that holds nothing (nothing loaded yet, or a
// failed load) says so and runs nothing: the tool would write an empty file
// and report a success.
TEST(ChipOperations, AnEmptyBufferIsNotWrittenToTheChip)
{
    struct Case {
        MemoryBuffer* buffer;
        Radio radio;
        void (ChipOperations::*click)();
        const char* message;
    };
    const Case cases[] = {
        {&FlashBuffer, Radio::WriteFlash, &ChipOperations::Button_WrFlashClick, kEmptyFlashMessage},
        {&EepromBuffer, Radio::WriteEeprom, &ChipOperations::Button_WrEepromClick, kEmptyEepromMessage},
    };
    for (const Case& c : cases) {
        for (const std::int32_t length : {0, -1}) {
            SCOPED_TRACE(std::string(c.message) + " " + std::to_string(length));
            ToolSetup s;
            c.buffer->loadedLength = length;
            s.view.radios[c.radio] = 0;
            s.view.answers = {true};
            (s.ops.*c.click)();
            EXPECT_TRUE(s.view.questions.empty());
            EXPECT_EQ(s.view.messages, (std::vector<std::string>{c.message}));
            EXPECT_FALSE(s.folder.Exists("velmora3.log"));
            EXPECT_FALSE(s.folder.Exists("velmora1.tmp"));
        }
    }
}

// A Flash write through a boot loader whose image reaches into the part's
// boot section (as one read back through the loader does) asks first and
// offers to write only the part below it; the default writes nothing. Every
// other write asks the usual question. The details are those Debian's
// avrdude.conf gives for the programmer and the ATmega8: the demo catalog is
// classic and gives none.
TEST(ChipOperations, AWriteIntoTheBootSectionThroughABootLoaderAsksFirst)
{
    constexpr std::int32_t kBootStart = 0x1800;  // 8 KiB less four sections of 256 bytes doubled
    constexpr std::int32_t kImage = 0x2000;
    const char* const kUsual = "Write Flash buffer to chip.\nAre you sure?";
    struct Row {
        const char* what;
        const char* programmer;
        std::optional<std::uint32_t> modes;  // nothing: the file says none
        std::int32_t lastByte;               // the image's last byte that is not 0xFF
        bool answer;
        bool choice;                         // the boot section question, not the usual one
        std::int32_t written;                // the bytes on the chip after the write, 0: no run
    };
    const Row rows[] = {
        {"the whole image read back", "arduino", kPmSpm, kImage - 1, true, true, kBootStart},
        {"the default answer", "arduino", kPmSpm, kImage - 1, false, true, 0},
        {"a program at the boundary", "arduino", kPmSpm, kBootStart, true, true, kBootStart},
        {"a program just below", "arduino", kPmSpm, kBootStart - 1, true, false, kBootStart},
        {"an ISP programmer", "usbasp", kPmIsp | kPmTpi, kImage - 1, true, false, kImage},
        {"a file without modes", "arduino", std::nullopt, kImage - 1, true, false, kImage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ToolSetup s;
        CatalogDetails.Clear();
        CatalogDetails.programmers.push_back({{row.programmer}, "", "", row.modes});
        PartDetails m8;
        m8.ids = {"m8"};
        m8.desc = "ATmega8";
        m8.flashSize = 0x2000;
        m8.bootSections = 4;
        m8.bootSectionSize = 256;
        CatalogDetails.parts.push_back(m8);
        s.view.SetComboItems(Combo::PgmType, {std::string(row.programmer) + " (a programmer)"});
        s.view.SetComboIndex(Combo::PgmType, 0);
        ComboBox_PgmTypeChange(s.view);

        ToolSetup::Fill(FlashBuffer, kImage, 0x21);
        std::fill(FlashBuffer.bytes + row.lastByte + 1, FlashBuffer.bytes + kImage, 0xFF);
        const std::vector<std::uint8_t> image(FlashBuffer.bytes, FlashBuffer.bytes + kImage);
        s.view.answers = {row.answer};
        s.ops.Button_WrFlashClick();
        CatalogDetails.Clear();

        ASSERT_EQ(s.view.questions.size(), 1u);
        EXPECT_EQ(s.view.questions[0] == kUsual, !row.choice) << s.view.questions[0];
        EXPECT_EQ(s.view.choiceButtons.size(), row.choice ? 1u : 0u);
        if (row.written == 0) {
            EXPECT_FALSE(s.folder.Exists("velmora3.log"));
            EXPECT_FALSE(s.folder.Exists("velmora1.tmp"));
            continue;
        }
        ASSERT_EQ(s.view.indicatorFill, IndicatorColour::Lime) << s.view.LogText();
        // The buffer itself is not cut: only what the tool got.
        EXPECT_EQ(FlashBuffer.loadedLength, kImage);
        EXPECT_EQ(s.folder.ReadFile("velmora1.tmp").size(),
                  static_cast<std::size_t>(std::min(row.written, row.lastByte + 1)));

        s.view.radios[Radio::ReadFlash] = 1;
        s.ops.Button_RdFlashClick();
        ASSERT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
        const std::int32_t onChip = std::min(row.written, row.lastByte + 1);
        // The tool reads up to the last byte that is not 0xFF, in whole words.
        ASSERT_GE(FlashBuffer.loadedLength, onChip);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + onChip, FlashBuffer.bytes));
        EXPECT_TRUE(std::all_of(FlashBuffer.bytes + onChip, FlashBuffer.bytes + FlashBuffer.loadedLength,
                                [](std::uint8_t b) { return b == 0xFF; }));
    }

    // The question names the addresses and what each answer does.
    EXPECT_EQ(BootSectionQuestion({0x7000, 0x7E00, 0x7FFF}, "ATmega328P", "arduino"),
              "The Flash buffer reaches into the boot section: it holds bytes other than 0xFF from 0x7E00 to "
              "0x7FFF, and the boot section of the ATmega328P can start as low as 0x7000.\n"
              "The programmer arduino is a boot loader on the chip. A write over its own section can silence it "
              "for good; only an ISP programmer brings it back. (A Flash read through a boot loader gives the "
              "loader's own bytes too.)\n\n"
              "Write below the boot section: only 0x0000 to 0x6FFF is written and verified; the buffer's bytes "
              "from 0x7000 on are not written.\n"
              "Do not write: the chip stays as it is.");
}

TEST(ChipOperations, AutoDetectSelectsThePartOnTheBoard)
{
    ToolSetup s("t12");
    const int m8 = s.PartIndex("m8");
    ASSERT_GE(m8, 0);
    s.ops.Button_AutoDetectClick();
    EXPECT_EQ(s.LoggedCommand(), "avrdude.exe -c usbasp -P usb -p t12  -D -q -U signature:r:velmora1.tmp:h");
    EXPECT_EQ(s.view.ComboIndex(Combo::McuType), m8);
    EXPECT_EQ(PartId, "m8");
    EXPECT_EQ(CurrentPart, s.parts[static_cast<std::size_t>(m8)].get());
    EXPECT_EQ(s.view.LabelCaption(Label::CommandLine1), kBase);
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    EXPECT_TRUE(s.view.messages.empty());
}

TEST(ChipOperations, AutoDetectReadsTodaysLowerCaseMarker)
{
    // avrdude 7.1 after a mismatch: "device signature = 0x1e950f (probably m328p)".
    ScriptedSetup s("t12");
    s.launcher.script.push_back({ReadFixture("signature-mismatch-read"), 1, {}, false});
    s.ops.Button_AutoDetectClick();
    EXPECT_EQ(PartId, "m328p");
    EXPECT_EQ(s.view.ComboIndex(Combo::McuType), s.PartIndex("m328p"));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    EXPECT_TRUE(s.view.messages.empty());
}

// A chip that does not enter programming mode reads as an empty signature,
// and avrdude 7.1 ends with status 1: that is a failed run with its hint, not
// a signature that matches no part (which once left the window as if nothing
// had happened).
TEST(ChipOperations, AutoDetectOfAChipThatDoesNotAnswerFails)
{
    for (const char* signature : {"0x000000", "0xffffff"}) {
        SCOPED_TRACE(signature);
        ScriptedSetup s("t12");
        const int t12 = s.PartIndex("t12");
        s.launcher.script.push_back({std::string("avrdude: device signature = ") + signature +
                                         "\navrdude error: Yikes!  Invalid device signature.\n\navrdude done.  "
                                         "Thank you.\n",
                                     1, {}, false});
        s.ops.Button_AutoDetectClick();
        EXPECT_EQ(s.view.ComboIndex(Combo::McuType), t12);
        EXPECT_EQ(s.view.messages, (std::vector<std::string>{"AvrDude operation has failed!"}));
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
        ASSERT_FALSE(s.view.hintLines.empty());
        EXPECT_NE(s.view.hintLines[0].find("does not enter programming mode"), std::string::npos);
    }
}

TEST(ChipOperations, AutoDetectWithoutASignatureFails)
{
    ScriptedSetup s("t12");
    const int t12 = s.PartIndex("t12");
    s.launcher.script.push_back({"avrdude.exe done.  Thank you.\n", 0, {}, false});
    s.ops.Button_AutoDetectClick();
    EXPECT_EQ(s.view.ComboIndex(Combo::McuType), t12);
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Red);
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{"FAILURE!"}));
}

TEST(ChipOperations, AnUpperCaseSignatureMatchesNoEntry)
{
    ScriptedSetup s("t12");
    const int t12 = s.PartIndex("t12");
    s.launcher.script.push_back({"avrdude.exe: Device signature = 0x1E9307\n\navrdude.exe done.  Thank you.\n", 0, {}, false});
    s.ops.Button_AutoDetectClick();
    EXPECT_EQ(s.view.ComboIndex(Combo::McuType), t12);
    EXPECT_EQ(PartId, "t12");
    // It begins with "0x": no failure, only no match.
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
    EXPECT_TRUE(s.view.messages.empty());
}

TEST(ChipOperations, SignatureAndCalibration)
{
    ToolSetup s;
    s.ops.Button_CalibSigClick();
    EXPECT_EQ(s.LoggedCommand(), std::string(kBase) +
                                     "  -D -q -U signature:r:velmora1.tmp:h -U calibration:r:velmora2.tmp:h");
    const std::string log = s.folder.ReadFile("velmora3.log");
    EXPECT_TRUE(log.substr(0, log.find('\n')).ends_with(": Read signature and calibration bytes...")) << log;
    EXPECT_EQ(s.view.messages,
              (std::vector<std::string>{"Signature: 0x1e,0x93,0x07\n\nCalibration: 0xac,0xb1,0xb0,0xaf\n"}));
}

TEST(ChipOperations, SignatureOnlyWithoutACalibrationMemory)
{
    ToolSetup s("1200");
    s.folder.WriteSimSettings("[board]\nchip=1200\n");
    s.ops.Button_CalibSigClick();
    EXPECT_EQ(s.LoggedCommand(), "avrdude.exe -c usbasp -P usb -p 1200  -D -q -U signature:r:velmora1.tmp:h");
    ASSERT_EQ(s.view.messages.size(), 1u);
    EXPECT_TRUE(s.view.messages[0].starts_with("Signature: 0x1e,0x90,"));
    EXPECT_EQ(s.view.messages[0].find("Calibration"), std::string::npos);
}

TEST(ChipOperations, SignatureOnlyWithoutAPartRecord)
{
    ToolSetup s;
    ResetSelections();
    ProgrammerId = "usbasp";
    PortName = "usb";
    s.view.SetComboText(Combo::McuType, "m8");
    ComboBox_McuTypeChange(s.view, s.parts);
    ASSERT_EQ(CurrentPart, nullptr);
    s.ops.Button_CalibSigClick();
    EXPECT_EQ(s.LoggedCommand(), std::string(kBase) + "  -D -q -U signature:r:velmora1.tmp:h");
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{"Signature: 0x1e,0x93,0x07\n"}));
}

TEST(ChipOperations, AStaleCalibrationFileIsNotShown)
{
    // The tool leaves no calibration file; the one from before is removed.
    ScriptedSetup s;
    s.folder.WriteFile("velmora2.tmp", "0x11\n");
    s.launcher.script.push_back({"avrdude.exe done.  Thank you.\n", 0, {{"velmora1.tmp", "0x1e,0x93,0x07\n"}}, false});
    s.ops.Button_CalibSigClick();
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{"Cannot open file \"velmora2.tmp\"."}));
}

TEST(ChipOperations, ReadFromFileWithoutANameFails)
{
    ToolSetup s;
    s.view.radios[Radio::ReadFlash] = 0;
    s.ops.Button_RdFlashClick();
    EXPECT_LT(FlashBuffer.loadedLength, 0);
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Red);
    ASSERT_EQ(s.view.messages.size(), 1u);
    EXPECT_EQ(s.view.messages[0], "Cannot open the file '' for reading!");
    EXPECT_FALSE(s.folder.Exists("velmora3.log"));
}

// A load from a file turns lime only when it succeeded; a HEX file with a
// wrong checksum keeps what it stored up to that record and stays red after
// its message.
TEST(ChipOperations, ReadFromFileTurnsLimeOnlyWhenTheLoadSucceeded)
{
    using velmora::testing::HexRecord;
    const std::string good = HexRecord(0, 0, {1, 2, 3, 4}, "\n") + HexRecord(1, 0, {}, "\n");
    std::string bad = HexRecord(0, 0, {1, 2, 3, 4}, "\n") + HexRecord(0, 4, {5, 6}, "\n");
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';  // the second record's checksum
    struct Case {
        const char* name;
        std::string text;
        std::int32_t length;
        IndicatorColour fill;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"image.bin", std::string("\x01\x02\x03", 3), 3, IndicatorColour::Lime, {}},
        {"image.eep", good, 4, IndicatorColour::Lime, {}},
        {"broken.eep", bad, 6, IndicatorColour::Red, {"Error in hex-file!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolSetup s;
        s.folder.WriteFile(c.name, c.text);
        s.view.edits[Edit::EepromFileName] = c.name;
        s.view.radios[Radio::ReadEeprom] = 0;
        s.ops.Button_RdEepromClick();
        EXPECT_EQ(EepromBuffer.loadedLength, c.length);
        EXPECT_EQ(s.view.indicatorFill, c.fill);
        EXPECT_EQ(s.view.messages, c.messages);
        EXPECT_FALSE(s.folder.Exists("velmora3.log"));
    }
}

TEST(ChipOperations, SaveToAFileAsksWithTheNamePart)
{
    ToolSetup s;
    ToolSetup::Fill(FlashBuffer, 40, 0x00);
    const std::string path = (s.folder.Path() / "image.hex").string();
    s.view.edits[Edit::FlashFileName] = path;
    s.view.radios[Radio::WriteFlash] = 1;
    s.view.answers = {true};
    s.ops.Button_WrFlashClick();
    EXPECT_EQ(s.view.questions, (std::vector<std::string>{"Save buffer to the file 'image.hex' ?"}));
    const std::string hex = s.folder.ReadFile("image.hex");
    EXPECT_TRUE(hex.starts_with(":20000000")) << hex;
    EXPECT_TRUE(hex.ends_with(":00000001FF\r\n")) << hex;
    EXPECT_FALSE(s.folder.Exists("velmora3.log"));
}

TEST(ChipOperations, AStaleExchangeFileIsNeverLoaded)
{
    ToolSetup s;
    ToolSetup::Fill(FlashBuffer, 32, 0x40);
    s.view.answers = {true};
    s.ops.Button_WrFlashClick();
    s.view.radios[Radio::ReadFlash] = 1;
    s.ops.Button_RdFlashClick();
    ASSERT_EQ(FlashBuffer.loadedLength, 32);
    ASSERT_TRUE(s.view.messages.empty());

    // The wrong part: the tool stops at the signature, still says "Thank
    // you." and exits with status 1: the read failed and nothing is loaded.
    s.SelectPart("m16");
    s.ops.Button_RdFlashClick();
    EXPECT_NE(s.view.LogText().find("Expected signature"), std::string::npos);
    EXPECT_EQ(FlashBuffer.loadedLength, 32);
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Gray);
    EXPECT_FALSE(s.folder.Exists("velmora1.tmp"));
}

TEST(ChipOperations, AWriteWhoseFileCannotBeSavedDoesNotRun)
{
    ToolSetup s;
    ToolSetup::Fill(FlashBuffer, 32, 0x40);
    std::filesystem::create_directory(s.folder.Path() / "velmora1.tmp");
    s.view.answers = {true};
    s.ops.Button_WrFlashClick();
    EXPECT_FALSE(s.folder.Exists("velmora3.log"));
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{"Cannot open the file 'velmora1.tmp' for writing!"}));
    EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Red);
}

TEST(ChipOperations, AClickDuringAWaitIsIgnored)
{
    ScriptedSetup s;
    s.launcher.script.push_back({"avrdude.exe: reading flash memory:\n", 0, {}, false});
    s.view.radios[Radio::ReadFlash] = 1;
    s.view.onProcessEvents = [&] {
        if (s.view.processEventsCalls == 1) {
            s.view.answers = {true};
            s.ops.Button_EraseClick();
            s.ops.Button_CalibSigClick();
        }
        if (s.view.processEventsCalls == 10)
            s.runner.Shape_IndicatorMouseUp();
    };
    s.ops.Button_RdFlashClick();
    EXPECT_TRUE(s.view.questions.empty());
    EXPECT_EQ(s.launcher.starts.size(), 1u);
    EXPECT_EQ(s.view.LabelCaption(Label::CommandLine2), "-U flash:r:velmora1.tmp:r");
    EXPECT_EQ(s.view.messages, (std::vector<std::string>{kRunFailedMessage}));
}

TEST(ChipOperations, TheFileButtonsChooseANameOnly)
{
    ToolSetup s;
    s.view.edits[Edit::FlashFileName] = "old.hex";
    s.view.chosenFiles = {std::string("/data/new.hex"), std::nullopt};
    s.ops.Button_FlashFileClick(s.folder.WithSeparator());
    s.ops.Button_EepromFileClick(s.folder.WithSeparator());
    ASSERT_EQ(s.view.fileDialogs.size(), 2u);
    EXPECT_EQ(s.view.fileDialogs[0].title, "Choose the file to read or write...");
    EXPECT_EQ(s.view.fileDialogs[0].filter, "Hex-files (*.hex)|*.hex|Raw binary files (*.bin)|*.bin");
    EXPECT_EQ(s.view.fileDialogs[0].fileName, "old.hex");
    EXPECT_EQ(s.view.fileDialogs[0].initialFolder, s.folder.WithSeparator());
    EXPECT_EQ(s.view.fileDialogs[1].filter,
              "Hex-files (*.e2p; *.eep; *.hex)|*.e2p; *.eep; *.hex|Raw binary files (*.bin)|*.bin");
    EXPECT_EQ(s.view.EditText(Edit::FlashFileName), "/data/new.hex");
    // Cancelled: the name stays.
    EXPECT_EQ(s.view.EditText(Edit::EepromFileName), "");
    EXPECT_EQ(s.view.edits.count(Edit::EepromFileName), 0u);
    EXPECT_FALSE(s.folder.Exists("velmora3.log"));
}

// Installed on a desktop the program folder is hidden: the file dialog
// opens first in the home folder, then where the user last chose a file, or
// where a file box's full path from an earlier session points.
TEST(ChipOperations, InstalledTheFileDialogOpensWhereTheUserWorks)
{
    ScriptedSetup s;
    const std::filesystem::path projects = s.folder.Path() / "projects";
    std::filesystem::create_directory(projects);
    s.ops.SetFileDialogHome("/home/ann/");
    s.view.edits[Edit::FlashFileName] = "flash.hex";
    s.view.edits[Edit::EepromFileName] = "eeprom.eep";
    s.view.chosenFiles = {std::nullopt, (projects / "blink.hex").string(), std::nullopt};

    s.ops.Button_FlashFileClick(s.folder.WithSeparator());  // cancelled
    s.ops.Button_FlashFileClick(s.folder.WithSeparator());
    s.ops.Button_EepromFileClick(s.folder.WithSeparator());
    ASSERT_EQ(s.view.fileDialogs.size(), 3u);
    EXPECT_EQ(s.view.fileDialogs[0].initialFolder, "/home/ann/");
    EXPECT_EQ(s.view.fileDialogs[1].initialFolder, "/home/ann/");
    EXPECT_EQ(s.view.fileDialogs[2].initialFolder, projects.string() + "/");
    EXPECT_EQ(s.view.fileDialogs[2].fileName, "eeprom.eep");
    // The folder chosen last, removed since: the home folder again.
    const std::filesystem::path gone = s.folder.Path() / "gone";
    std::filesystem::create_directory(gone);
    s.view.chosenFiles = {(gone / "old.hex").string(), std::nullopt};
    s.view.edits[Edit::FlashFileName] = "flash.hex";
    s.ops.Button_FlashFileClick(s.folder.WithSeparator());
    std::filesystem::remove_all(gone);
    s.view.edits[Edit::FlashFileName] = "flash.hex";
    s.view.edits[Edit::EepromFileName] = "eeprom.eep";
    s.ops.Button_EepromFileClick(s.folder.WithSeparator());
    ASSERT_EQ(s.view.fileDialogs.size(), 5u);
    EXPECT_EQ(s.view.fileDialogs[4].initialFolder, "/home/ann/");

    // The next session: the full path the settings kept names the folder.
    ScriptedSetup next;
    next.ops.SetFileDialogHome("/home/ann/");
    next.view.edits[Edit::FlashFileName] = (projects / "blink.hex").string();
    next.view.edits[Edit::EepromFileName] = "eeprom.eep";
    next.view.chosenFiles = {std::nullopt};
    next.ops.Button_EepromFileClick(next.folder.WithSeparator());
    ASSERT_EQ(next.view.fileDialogs.size(), 1u);
    EXPECT_EQ(next.view.fileDialogs[0].initialFolder, projects.string() + "/");

    // A folder that is gone is no place to open in.
    std::filesystem::remove_all(projects);
    next.view.chosenFiles = {std::nullopt};
    next.ops.Button_FlashFileClick(next.folder.WithSeparator());
    EXPECT_EQ(next.view.fileDialogs.back().initialFolder, "/home/ann/");
}

}  // namespace
}  // namespace velmora
