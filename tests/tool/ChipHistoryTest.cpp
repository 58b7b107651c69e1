#include "tool/ChipHistory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "buffers/GridModel.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/ChipOperations.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FakeMainView;
using testing::ProgramFolder;
using testing::ScriptedToolLauncher;
using std::chrono::milliseconds;
using std::chrono::system_clock;

// 2026-12-22 10:15:03.042 UTC, one second later at every call.
class StepClock : public Clock {
public:
    system_clock::time_point Now() override
    {
        const system_clock::time_point now = start + step * calls;
        ++calls;
        return now;
    }
    system_clock::time_point start = system_clock::from_time_t(1797934503) + milliseconds(42);
    milliseconds step{1000};
    int calls = 0;
};

std::string Bytes(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::uint8_t> TestImage(std::size_t size, std::size_t trailingFF)
{
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
    for (std::size_t i = size - trailingFF; i < size; ++i)
        image[i] = 0xFF;
    return image;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The chip operations over a scripted tool, with the history in the
// program folder and the clock above.
struct HistorySetup {
    HistorySetup()
    {
        ResetSelections();
        PartId = "m8";
        SetUpBuffers(flashGrid, eepromGrid);
        view.labels[Label::CommandLine1] = "avrdude.exe -c usbasp -P usb -p m8";
        view.radios[Radio::ReadFlash] = 1;   // from Chip
        view.radios[Radio::ReadEeprom] = 1;
        view.radios[Radio::WriteFlash] = 0;  // to Chip
        view.radios[Radio::WriteEeprom] = 0;
        chip.SetHistory(&history);
    }
    ~HistorySetup() { ResetSelections(); }

    // The next run reads `image` from the chip.
    void ChipGives(const std::vector<std::uint8_t>& image)
    {
        launcher.script.push_back({"avrdude done.  Thank you.\n", 0, {{kExchangeFile, Bytes(image)}}, false});
    }

    ProgramFolder folder{"# no catalog needed\n", false};
    FakeMainView view;
    ScriptedToolLauncher launcher;
    AvrdudeRunner runner{view, view, view, view, launcher};
    ImageFiles files{view, view, view};
    PartList parts;
    ChipOperations chip{view, view, view, runner, files, parts};
    GridModel flashGrid{65};
    GridModel eepromGrid{5};
    StepClock clock;
    ChipHistory history{clock};
};

TEST(ChipHistory, ReadsAndWritesAreKeptAndLoadBackByteForByte)
{
    HistorySetup s;
    const std::vector<std::uint8_t> flash = TestImage(1000, 0);
    const std::vector<std::uint8_t> eeprom = TestImage(512, 100);  // trailing 0xFF the HEX writer leaves out
    s.ChipGives(flash);
    s.chip.Button_RdFlashClick();
    s.ChipGives(eeprom);
    s.chip.Button_RdEepromClick();
    FlashBuffer.bytes[5] = 0x5A;  // an edit, then written to the chip
    s.view.answers = {true};
    s.chip.Button_WrFlashClick();
    ASSERT_EQ(s.launcher.starts.size(), 3u);

    const std::vector<ChipHistory::Entry> entries = s.history.Entries();
    ASSERT_EQ(entries.size(), 3u);
    // Newest first, each named by time, part, memory, direction and size.
    EXPECT_EQ(fs::path(entries[0].path).filename(), "20261222-101505-042_m8_flash_written_1000.hex");
    EXPECT_EQ(fs::path(entries[1].path).filename(), "20261222-101504-042_m8_eeprom_read_512.hex");
    EXPECT_EQ(fs::path(entries[2].path).filename(), "20261222-101503-042_m8_flash_read_1000.hex");
    EXPECT_EQ(fs::path(entries[0].path).parent_path().filename(), "history");
    EXPECT_TRUE(entries[0].written);
    EXPECT_EQ(entries[1].memory, "eeprom");
    EXPECT_EQ(entries[1].part, "m8");
    EXPECT_EQ(entries[1].size, 512);
    EXPECT_EQ(entries[2].time, s.clock.start);
    EXPECT_TRUE(FileText(entries[2].path).starts_with(":20000000030A1118")) << FileText(entries[2].path).substr(0, 80);

    // Loaded back into the other buffer: the bytes as read, the length as read.
    std::vector<std::uint8_t> written = flash;
    written[5] = 0x5A;
    struct Back {
        std::size_t entry;
        const std::vector<std::uint8_t>& bytes;
    };
    for (const Back& back : {Back{0, written}, Back{1, eeprom}, Back{2, flash}}) {
        SCOPED_TRACE(entries[back.entry].path);
        std::fill(EepromBuffer.bytes, EepromBuffer.bytes + EepromBuffer.capacity, 0x11);
        EepromBuffer.loadedLength = s.history.LoadImage(entries[back.entry], s.files, EepromBuffer);
        ASSERT_EQ(EepromBuffer.loadedLength, static_cast<std::int32_t>(back.bytes.size()));
        EXPECT_TRUE(std::equal(back.bytes.begin(), back.bytes.end(), EepromBuffer.bytes));
        EXPECT_EQ(s.eepromGrid.ShownByteCount(), static_cast<std::int32_t>(back.bytes.size()));
    }
}

TEST(ChipHistory, FailedRunsAndWritesToFilesKeepNothing)
{
    HistorySetup s;
    s.launcher.script.push_back({"avrdude error: unable to open programmer usbasp on port usb\n", 1, {}, false});
    s.chip.Button_RdFlashClick();
    s.view.answers = {true};
    s.launcher.script.push_back({"avrdude error: verification mismatch\n", 1, {}, false});
    s.chip.Button_WrEepromClick();
    s.view.radios[Radio::WriteFlash] = 1;  // to File
    s.view.edits[Edit::FlashFileName] = (s.folder.Path() / "out.hex").string();
    s.view.answers = {true};
    s.chip.Button_WrFlashClick();
    EXPECT_TRUE(s.history.Entries().empty());
    EXPECT_EQ(s.view.messages.size(), 2u);  // the two failures, nothing from the history
}

TEST(ChipHistory, KeepsTheNewest200AndLeavesOtherFilesAlone)
{
    ProgramFolder folder{"# no catalog needed\n", false};
    StepClock clock;
    clock.step = milliseconds(0);  // every record in the same millisecond
    ChipHistory history{clock};
    fs::create_directories("history");
    std::ofstream("history/notes.txt") << "mine";
    const std::uint8_t byte = 0x12;
    for (int i = 0; i < 205; ++i)
        ASSERT_TRUE(history.RecordImage("m8", "eeprom", false, &byte, 1));

    const std::vector<ChipHistory::Entry> entries = history.Entries();
    ASSERT_EQ(entries.size(), ChipHistory::kKept);
    EXPECT_EQ(fs::path(entries.front().path).filename(), "20261222-101503-042-204_m8_eeprom_read_1.hex");
    EXPECT_EQ(fs::path(entries.back().path).filename(), "20261222-101503-042-5_m8_eeprom_read_1.hex");
    EXPECT_FALSE(fs::exists("history/20261222-101503-042_m8_eeprom_read_1.hex"));
    EXPECT_TRUE(fs::exists("history/notes.txt"));
}

TEST(ChipHistory, NamesHoldOnlySafeCharactersAndParseBack)
{
    ProgramFolder folder{"# no catalog needed\n", false};
    StepClock clock;
    ChipHistory history{clock};
    const std::uint8_t bytes[2] = {1, 2};
    ASSERT_TRUE(history.RecordImage("../x y_z", "flash", true, bytes, 2));
    ASSERT_TRUE(history.RecordBytes("", false, "lock: 0xff\n", 1));
    const std::vector<ChipHistory::Entry> entries = history.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(fs::path(entries[0].path).filename(), "20261222-101504-042_unknown_fuses_read_1.txt");
    EXPECT_EQ(fs::path(entries[1].path).filename(), "20261222-101503-042_..-x-y-z_flash_written_2.hex");
    EXPECT_EQ(entries[1].part, "..-x-y-z");
    EXPECT_FALSE(entries[0].IsImage());
    EXPECT_EQ(history.Entries(true).size(), 1u);
    EXPECT_EQ(FileText(entries[0].path), "lock: 0xff\n");

    for (const char* name : {"x.hex", "20261222-101503-042_m8_flash_read_.hex", "20261222-101503-042_m8_flash_gone_1.hex",
                             "20261222-101503-042_m8_fuses_read_1.hex", "2026122-101503-042_m8_flash_read_1.hex",
                             "20261222-101503-042_m8_flash_read_1.bin"})
        EXPECT_FALSE(ChipHistory::ParseName("history", name).has_value()) << name;
}

}  // namespace
}  // namespace velmora
