#include "tool/ChipHistory.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "buffers/GridModel.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/FilePermissions.h"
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
        history.SetStatus(&view);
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
        EepromBuffer.loadedLength = s.history.LoadImage(entries[back.entry], EepromBuffer, s.view, s.view);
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

// A record that cannot be made is skipped with one line in the memo; the
// read itself stands: its image in the buffer, lime, no message box.
TEST(ChipHistory, ARecordThatCannotBeMadeIsSkippedAndTheOperationStands)
{
    struct Row {
        const char* label;
        std::string part;
        std::function<void()> prepare;
        std::string reason;  // empty: any
        bool asAUser = false;
    };
    const Row rows[] = {
        {"a part id of 300 characters", std::string(300, 'm'), [] {}, "File name too long"},
        {"a history folder that may not be searched", "m8",
         [] { ASSERT_TRUE(fs::create_directory("history")); fs::permissions("history", fs::perms::owner_read | fs::perms::owner_write); },
         "Permission denied", true},
        {"a link loop in place of the folder", "m8", [] { fs::create_symlink("history", "history"); }, ""},
        {"a file in place of the folder", "m8", [] { std::ofstream("history") << "mine"; }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        HistorySetup s;
        PartId = row.part;
        row.prepare();
        const std::vector<std::uint8_t> image = TestImage(700, 10);
        s.ChipGives(image);
        {
            std::optional<testing::FilePermissionsApply> user;
            if (row.asAUser)
                user.emplace();
            s.chip.Button_RdFlashClick();
            EXPECT_FALSE(s.history.RecordBytes(row.part, false, "lock: 0xff\n", 1));  // a fuse read too
        }
        EXPECT_EQ(s.view.indicatorFill, IndicatorColour::Lime);
        EXPECT_TRUE(s.view.messages.empty());
        ASSERT_EQ(FlashBuffer.loadedLength, 700);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), FlashBuffer.bytes));
        ASSERT_GE(s.view.logLines.size(), 2u);
        const std::string& imageLine = s.view.logLines[s.view.logLines.size() - 2];
        const std::string& bytesLine = s.view.logLines.back();
        EXPECT_TRUE(imageLine.starts_with("The chip history did not keep this image: " + row.reason)) << imageLine;
        EXPECT_TRUE(bytesLine.starts_with("The chip history did not keep these bytes: " + row.reason)) << bytesLine;
        std::error_code error;
        fs::permissions("history", fs::perms::owner_all, error);
    }
}

// An entry that is not whole says so and loads as a failure: cut after
// 1,000 of its records (a full disk under an older save), cut inside a line,
// a record that does not parse, more bytes than its name gives.
TEST(ChipHistory, AnEntryThatIsNotWholeDoesNotLoad)
{
    HistorySetup s;
    const std::vector<std::uint8_t> image = TestImage(32768, 0);
    ASSERT_TRUE(s.history.RecordImage("m328p", "flash", false, image.data(), 32768));
    const ChipHistory::Entry whole = s.history.Entries().front();
    const std::string text = FileText(whole.path);
    std::vector<std::size_t> lineEnds;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        lineEnds.push_back(at + 1);
    ASSERT_GT(lineEnds.size(), 1000u);
    std::string badRecord = text;
    badRecord[lineEnds[500] + 12] = badRecord[lineEnds[500] + 12] == '0' ? '1' : '0';
    struct Row {
        const char* label;
        std::string text;
        std::string name;  // of the entry
        std::string message;
    };
    const Row rows[] = {
        {"cut after 1000 records", text.substr(0, lineEnds[999]), "20270101-000000-000_m328p_flash_read_32768.hex",
         "is cut short (it has no end record)"},
        {"cut inside a line", text.substr(0, lineEnds[1020] - 20), "20270101-000001-000_m328p_flash_read_32768.hex",
         "is cut short"},
        {"a record that does not parse", badRecord, "20270101-000002-000_m328p_flash_read_32768.hex",
         "Error in hex-file!"},
        {"more than its name gives", text, "20270101-000003-000_m328p_flash_read_16384.hex",
         "holds 32768 bytes, not the 16384 its name gives"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::ofstream("history/" + row.name, std::ios::binary) << row.text;
        const std::optional<ChipHistory::Entry> entry = ChipHistory::ParseName("history", row.name);
        ASSERT_TRUE(entry.has_value());
        s.view.messages.clear();
        EXPECT_EQ(s.history.LoadImage(*entry, FlashBuffer, s.view, s.view), -1);
        ASSERT_EQ(s.view.messages.size(), 1u);
        EXPECT_NE(s.view.messages[0].find(row.message), std::string::npos) << s.view.messages[0];
    }
    // The whole one loads, every byte and no more.
    s.view.messages.clear();
    EXPECT_EQ(s.history.LoadImage(whole, FlashBuffer, s.view, s.view), 32768);
    EXPECT_TRUE(s.view.messages.empty());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), FlashBuffer.bytes));
}

// A record whose write fails half way (files may not grow past 4 KiB in a
// child process, as on a disk that runs full) leaves no entry behind.
TEST(ChipHistory, ARecordThatFailsHalfWayLeavesNoEntry)
{
    HistorySetup s;
    const std::vector<std::uint8_t> image = TestImage(32768, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        const bool kept = s.history.RecordImage("m328p", "flash", false, image.data(), 32768);
        ::_exit(!kept && s.view.logLines.back() == "The chip history did not keep this image: File too large." ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: kept or said otherwise, 3: no file size limit";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("history"))
        names.push_back(entry.path().filename().string());
    EXPECT_TRUE(names.empty()) << names.front();
}

// After names stamped in the future (a clock set ahead, then corrected)
// every new record is kept, and the history keeps its size.
TEST(ChipHistory, NamesStampedInTheFutureNeverPushOutNewRecords)
{
    HistorySetup s;
    fs::create_directories("history");
    for (int i = 0; i < static_cast<int>(ChipHistory::kKept); ++i)
        std::ofstream("history/20991231-120000-000-" + std::to_string(i) + "_m8_eeprom_read_1.hex") << ":00000001FF\r\n";
    const std::uint8_t byte = 0x12;
    ASSERT_TRUE(s.history.RecordImage("m8", "eeprom", false, &byte, 1));
    ASSERT_TRUE(s.history.RecordBytes("m8", false, "lock: 0xff\n", 1));
    ASSERT_TRUE(s.history.RecordImage("m8", "flash", true, &byte, 1));
    EXPECT_TRUE(fs::exists("history/20261222-101503-042_m8_eeprom_read_1.hex"));
    EXPECT_TRUE(fs::exists("history/20261222-101504-042_m8_fuses_read_1.txt"));
    EXPECT_TRUE(fs::exists("history/20261222-101505-042_m8_flash_written_1.hex"));
    EXPECT_EQ(s.history.Entries().size(), ChipHistory::kKept);
    EXPECT_TRUE(s.view.logLines.empty());
}

// A link at the name the next record gets, one that points nowhere or at a
// file outside: nothing is written through it, the record takes the next
// name, and a link is never an entry of the history.
TEST(ChipHistory, ALinkAtTheNextNameIsNeitherFollowedNorListed)
{
    HistorySetup s;
    fs::create_directories("history");
    const fs::path outside = fs::absolute("outside.txt");
    std::ofstream("kept.txt") << "mine";
    fs::create_symlink(outside, "history/20261222-101503-042_m8_fuses_read_1.txt");
    fs::create_symlink(fs::absolute("kept.txt"), "history/20261222-101504-042_m8_flash_read_2.hex");
    ASSERT_TRUE(s.history.RecordBytes("m8", false, "lock: 0xff\n", 1));
    const std::uint8_t bytes[2] = {1, 2};
    ASSERT_TRUE(s.history.RecordImage("m8", "flash", false, bytes, 2));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(FileText("kept.txt"), "mine");
    const std::vector<ChipHistory::Entry> entries = s.history.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(fs::path(entries[0].path).filename(), "20261222-101504-042-1_m8_flash_read_2.hex");
    EXPECT_EQ(fs::path(entries[1].path).filename(), "20261222-101503-042-1_m8_fuses_read_1.txt");
    EXPECT_EQ(FileText(entries[1].path), "lock: 0xff\n");
}

}  // namespace
}  // namespace velmora
