#include "buffers/ImageFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "buffers/GridModel.h"
#include "buffers/HexDecode.h"
#include "buffers/HexGrid.h"
#include "tests/buffers/BufferFixture.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/HexRecords.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const std::string kErrorInHexFile = "Error in hex-file!";

std::string Lines(const std::vector<std::string>& lines, const char* ending = "\r\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + ending;
    return text;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

class ImageFilesTest : public BufferTest {
protected:
    // The file's bytes as a fresh load puts them into the buffer.
    std::int32_t LoadText(const std::string& name, const std::string& content, MemoryBuffer& buffer)
    {
        TempFolder::Write(name, content);
        buffer.loadedLength = files_.LoadImageFile(name, buffer);
        return buffer.loadedLength;
    }

    // Saves the given image and returns the file's content.
    std::string SaveBytes(const std::string& name, const std::vector<std::uint8_t>& bytes, MemoryBuffer& buffer)
    {
        std::copy(bytes.begin(), bytes.end(), buffer.bytes);
        buffer.loadedLength = static_cast<std::int32_t>(bytes.size());
        EXPECT_TRUE(files_.SaveImageFile(name, buffer));
        return TempFolder::Read(name);
    }

    void ExpectRedWithMessage(const std::string& message)
    {
        EXPECT_EQ(view_.indicatorFill, IndicatorColour::Red);
        ASSERT_EQ(view_.messages.size(), 1u);
        EXPECT_EQ(view_.messages[0], message);
    }

    TempFolder folder_;
    FakeMainView view_;
    ImageFiles files_{view_, view_, view_};
};

TEST(ImageFileNameTest, HexNames)
{
    const std::pair<const char*, bool> rows[] = {
        {"a.hex", true}, {"prog.eep", true}, {"x.e2p", true}, {"dir/flash.hex", true},
        {"FLASH.HEX", false}, {".hex", false}, {"x.hex.bak", false}, {"x.hx", false},
        {"velmora1.tmp", false}, {"flash.bin", false}, {"hex", false}, {"", false},
        {"a.hexx", false}, {"ahex", false}, {"a.Eep", false}, {"dir.hex/flash", false},
    };
    for (auto [name, hex] : rows)
        EXPECT_EQ(IsHexFileName(name), hex) << name;
}

// --- HEX reader ---

TEST_F(ImageFilesTest, HexWorkedExample)
{
    const std::string file = Lines({":03000000010203F7", ":02001000AABB89", ":00000001FF"});
    EXPECT_EQ(LoadText("example.hex", file, FlashBuffer), 18);
    const std::uint8_t expected[18] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    EXPECT_TRUE(std::equal(expected, expected + 18, FlashBuffer.bytes));
    EXPECT_EQ(flashGrid_.RowCount(), 3);
    EXPECT_EQ(flashGrid_.Cell(3, 1), "03");
    EXPECT_EQ(flashGrid_.Cell(4, 1), "00");
    EXPECT_EQ(flashGrid_.Cell(2, 2), "BB");
    EXPECT_EQ(flashGrid_.Cell(3, 2), "");
    EXPECT_TRUE(FlashBuffer.hexFile);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_TRUE(view_.fillHistory.empty()) << "a good load leaves the indicator to its caller";
    EXPECT_EQ(view_.caption, kMainCaption);
    EXPECT_EQ(view_.processEventsCalls, 1) << "once per block of lines, the first included";
    EXPECT_FALSE(files_.Busy());
}

TEST_F(ImageFilesTest, HexLowerCaseAndLineFeedsOnly)
{
    const std::string file = Lines({":03000000abcdef96", ":02001000aabb89", ":00000001ff"}, "\n");
    EXPECT_EQ(LoadText("lower.eep", file, EepromBuffer), 18);
    EXPECT_EQ(EepromBuffer.bytes[0], 0xAB);
    EXPECT_EQ(EepromBuffer.bytes[2], 0xEF);
    EXPECT_EQ(EepromBuffer.bytes[17], 0xBB);
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ImageFilesTest, HexLinesThatAreNoRecordsAreSkipped)
{
    const std::string file = Lines({
        "",
        "# a comment",
        ":02002000CCDD35 ",        // a trailing blank makes the length even
        "03000000010203F7",       // no colon
        ":0000",                  // too short
        std::string(1998, ';'),   // with its CR as long as a line may be
        ":03000000010203F7",
        ":00000001FF",
    });
    EXPECT_EQ(LoadText("skip.e2p", file, EepromBuffer), 3);
    EXPECT_EQ(EepromBuffer.bytes[0x20], 0x00);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(view_.processEventsCalls, 1);
}

TEST_F(ImageFilesTest, HexWrongChecksumInTheSecondOfThreeRecords)
{
    const std::string file = Lines({":03000000010203F7", ":02001000AABB88", ":02002000CCDD35"});
    EXPECT_EQ(LoadText("bad.hex", file, FlashBuffer), 18);
    ExpectRedWithMessage(kErrorInHexFile);
    EXPECT_EQ(FlashBuffer.bytes[0x10], 0xAA);
    EXPECT_EQ(FlashBuffer.bytes[0x11], 0xBB);
    EXPECT_EQ(FlashBuffer.bytes[0x20], 0x00) << "the third record is not read";
    EXPECT_EQ(flashGrid_.Cell(2, 2), "BB") << "the grid shows what was stored";
    EXPECT_EQ(view_.processEventsCalls, 1);
    EXPECT_TRUE(FlashBuffer.hexFile);

    // In the first record: its bytes are stored all the same.
    SetUp();
    view_ = FakeMainView();
    EXPECT_EQ(LoadText("first.hex", ":03000000010203F8\r\n", FlashBuffer), 3);
    ExpectRedWithMessage(kErrorInHexFile);
    EXPECT_EQ(FlashBuffer.bytes[0], 0x01);
    EXPECT_EQ(flashGrid_.Cell(3, 1), "03");
}

TEST_F(ImageFilesTest, HexErrorsKeepWhatWasStoredBefore)
{
    struct Row {
        const char* what;
        std::string line;          // follows a good record of 3 bytes at 0
        MemoryBuffer* buffer;
        std::int32_t result;
    };
    const Row rows[] = {
        {"truncated", ":0300100001", &FlashBuffer, 3},
        {"count does not match", ":04001000010203F0", &FlashBuffer, 3},
        {"bad count", ":G3001000010203E7", &FlashBuffer, 3},
        {"bad address", ":030010X0010203E7", &FlashBuffer, 3},
        {"bad type", ":030010000Z0203E7", &FlashBuffer, 3},
        {"bad data pair", ":03001000010Z03E7", &FlashBuffer, 0x11},
        {"bad checksum pair", ":03001000010203ZZ", &FlashBuffer, 0x13},
        {"line of 2000 with its CR", std::string(1999, ';'), &FlashBuffer, 3},
        {"line without end", std::string(100000, 'x'), &FlashBuffer, 3},
        {"address past the capacity", ":02400000AABB59", &EepromBuffer, 3},
        {"record across the capacity", ":043FFE0001020304B5", &EepromBuffer, 0x4000},
        {"empty record past the capacity", ":00500000B0", &EepromBuffer, 3},
        {"extended address past the capacity", ":020000040004F6\r\n:03000000010203F7", &FlashBuffer, 3},
        {"extended address of one byte", ":0100000400FB", &FlashBuffer, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SetUp();
        view_ = FakeMainView();
        const std::string file = ":03000000010203F7\r\n" + row.line + "\r\n:02002000CCDD35\r\n";
        EXPECT_EQ(LoadText("err.hex", file, *row.buffer), row.result);
        ExpectRedWithMessage(kErrorInHexFile);
        EXPECT_EQ(row.buffer->bytes[2], 0x03);
        EXPECT_EQ(row.buffer->bytes[0x20], 0x00);
        EXPECT_EQ(row.buffer->grid->RowCount(), (row.result + 15) / 16 + 1);
        if (row.result == 0x11) {
            // The byte before the bad pair is stored, the one after it not.
            EXPECT_EQ(row.buffer->bytes[0x10], 0x01);
            EXPECT_EQ(row.buffer->bytes[0x12], 0x00);
        }
    }
}

// Whenever a load stores no byte, the grid shows one byte 0xFF and the
// result is 1, with a message only for an error.
TEST_F(ImageFilesTest, ALoadThatStoresNoByteShowsOneByteFF)
{
    struct Row {
        const char* name;
        std::string content;
        MemoryBuffer* buffer;
        bool error;
        int events;  // a HEX read's events come before its first line
    };
    const Row rows[] = {
        {"end.hex", ":00000001FF\r\n", &EepromBuffer, false, 1},
        {"none.hex", "no records here\r\n\r\n", &FlashBuffer, false, 1},
        {"empty.hex", "", &EepromBuffer, false, 0},
        {"first.hex", ":G3000000010203F7\r\n", &FlashBuffer, true, 1},
        {"empty.bin", "", &FlashBuffer, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        view_ = FakeMainView();
        row.buffer->bytes[0] = 0x12;
        EXPECT_EQ(LoadText(row.name, row.content, *row.buffer), 1);
        EXPECT_EQ(row.buffer->bytes[0], 0xFF);
        EXPECT_EQ(row.buffer->grid->RowCount(), 2);
        EXPECT_EQ(row.buffer->grid->Cell(1, 1), "FF");
        if (row.error)
            ExpectRedWithMessage(kErrorInHexFile);
        else
            EXPECT_TRUE(view_.messages.empty());
        EXPECT_EQ(view_.processEventsCalls, row.events);
    }
}

TEST_F(ImageFilesTest, HexRecordTypes)
{
    const std::string file = Lines({
        ":020000040001F9",            // upper 16 bits of the address: 0x0001
        ":0300000011223397",          // at 0x10000
        ":0400000300001234B3",        // start address: nothing stored
        ":0400000500001234B1",
        ":00000001FF",                // reading goes on after the end record
        ":020000021000EC",            // segment 0x1000: base 0x10000 again
        ":02FFFE00AABB9C",            // at 0x1FFFE
    });
    EXPECT_EQ(LoadText("types.hex", file, FlashBuffer), 0x20000);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(FlashBuffer.bytes[0x10000], 0x11);
    EXPECT_EQ(FlashBuffer.bytes[0x10002], 0x33);
    EXPECT_EQ(FlashBuffer.bytes[0x10003], 0x00);
    EXPECT_EQ(FlashBuffer.bytes[0x1FFFF], 0xBB);
    EXPECT_EQ(FlashBuffer.bytes[0], 0x00);
    EXPECT_EQ(FlashBuffer.bytes[1], 0x00);
}

TEST_F(ImageFilesTest, HexLengthFollowsTheLastRecord)
{
    FlashBuffer.bytes[0x10] = 0x55;
    const std::string file = Lines({":02002000CCDD35", ":03000000010203F7"});
    EXPECT_EQ(LoadText("falling.hex", file, FlashBuffer), 3);
    EXPECT_EQ(FlashBuffer.bytes[0x20], 0xCC);
    EXPECT_EQ(FlashBuffer.bytes[0x10], 0x55) << "bytes between records are not touched";
}

TEST_F(ImageFilesTest, HugeHexFilesEndWithoutACrash)
{
    // 10 MB of noise, and 10 MB in one line.
    const auto noise = RandomBytes(10 * 1024 * 1024, 6);
    TempFolder::Write("noise.hex", noise);
    const std::int32_t result = files_.LoadImageFile("noise.hex", EepromBuffer);
    EXPECT_GE(result, 1);
    EXPECT_LE(result, EepromBuffer.capacity);
    for (const auto& message : view_.messages)
        EXPECT_EQ(message, kErrorInHexFile);

    view_ = FakeMainView();
    EXPECT_EQ(LoadText("line.hex", std::string(10 * 1024 * 1024, '0'), EepromBuffer), 1);
    ExpectRedWithMessage(kErrorInHexFile);
}

// --- raw reader ---

TEST_F(ImageFilesTest, AvrObjcopyEepromFileLoadsFromEepromAddressZero)
{
    // avr-objcopy's .eep keeps the EEPROM section at 0x810000: a linear
    // address of 0x0081, then 16-byte records from 0.
    std::vector<std::uint8_t> expected(40);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string eep = Lines({":02000004008179", ":10000000030A11181F262D343B424950575E656C78",
                                   ":10001000737A81888F969DA4ABB2B9C0C7CED5DC68", ":08002000E3EAF1F8FF060D14FC",
                                   ":00000001FF"});
    EXPECT_EQ(LoadText("objcopy.eep", eep, EepromBuffer), 40);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), EepromBuffer.bytes));
    EXPECT_EQ(eepromGrid_.Cell(1, 1), "03");

    // Further into the section, and a linear address of 0 after it, as a
    // hand-made file might have them.
    EXPECT_EQ(LoadText("moved.eep", Lines({":02000004008179", ":02100000ABCD76", ":020000040000FA", ":01002000429D"}), EepromBuffer),
              0x21);
    EXPECT_EQ(EepromBuffer.bytes[0x1000], 0xAB);
    EXPECT_EQ(EepromBuffer.bytes[0x1001], 0xCD);
    EXPECT_EQ(EepromBuffer.bytes[0x20], 0x42);

    // Only the EEPROM buffer reads those addresses so: in Flash they lie past
    // the array, as any address beyond it does.
    view_ = FakeMainView();
    LoadText("objcopy.eep", eep, FlashBuffer);
    ExpectRedWithMessage(kErrorInHexFile);
    EXPECT_EQ(std::count(FlashBuffer.bytes, FlashBuffer.bytes + 0x40, 0x03), 0);
}

TEST_F(ImageFilesTest, RawFileOfExactlyTheCapacity)
{
    const auto bytes = RandomBytes(0x4000, 1);
    TempFolder::Write("full.bin", bytes);
    EXPECT_EQ(files_.LoadImageFile("full.bin", EepromBuffer), 0x4000);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), EepromBuffer.bytes));
    EXPECT_EQ(eepromGrid_.RowCount(), 1025);
    EXPECT_FALSE(EepromBuffer.hexFile);
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_EQ(view_.processEventsCalls, 0);
}

TEST_F(ImageFilesTest, RawFileLargerThanTheCapacity)
{
    Load(EepromBuffer, std::vector<std::uint8_t>(16, 0x77));
    EepromBuffer.hexFile = true;
    TempFolder::Write("big.bin", std::vector<std::uint8_t>(0x4001, 0x11));
    EXPECT_EQ(files_.LoadImageFile("big.bin", EepromBuffer), -1);
    ExpectRedWithMessage("File 'big.bin' (16385 bytes) does not fit into 16384-bytes buffer!");
    EXPECT_EQ(EepromBuffer.bytes[0], 0x77);
    EXPECT_EQ(EepromBuffer.bytes[16], 0x00);
    EXPECT_EQ(eepromGrid_.RowCount(), 2);
    EXPECT_EQ(eepromGrid_.Cell(1, 1), "77");
    EXPECT_FALSE(EepromBuffer.hexFile) << "the file was opened";
}

TEST_F(ImageFilesTest, RawLoadOverwritesOnlyItsBytes)
{
    std::fill(FlashBuffer.bytes, FlashBuffer.bytes + 64, 0x99);
    EXPECT_EQ(LoadText("velmora1.tmp", std::string("\x01\x02\x03\x04", 4), FlashBuffer), 4);
    EXPECT_EQ(FlashBuffer.bytes[3], 0x04);
    EXPECT_EQ(FlashBuffer.bytes[4], 0x99);
    EXPECT_EQ(FlashBuffer.bytes[63], 0x99);
}

TEST_F(ImageFilesTest, RawShortReadKeepsTheGrid)
{
    // sysfs files report 4096 bytes and deliver a few.
    const std::string name = "/sys/devices/system/cpu/online";
    const std::string content = TempFolder::Read(name);
    if (!fs::is_regular_file(name) || fs::file_size(name) <= content.size())
        GTEST_SKIP() << "no file here that delivers fewer bytes than its size";
    const auto size = fs::file_size(name);
    Load(FlashBuffer, std::vector<std::uint8_t>(16, 0x77));

    EXPECT_EQ(files_.LoadImageFile(name, FlashBuffer), -1);
    ExpectRedWithMessage("Problem while reading file '" + name + "':\nRead " + std::to_string(content.size()) +
                         " bytes instead of expected " + std::to_string(size));
    EXPECT_EQ(FlashBuffer.bytes[0], static_cast<std::uint8_t>(content[0])) << "what arrived stays";
    EXPECT_EQ(flashGrid_.Cell(1, 1), "77") << "the grid shows what it showed";
}

TEST_F(ImageFilesTest, CannotOpenForReading)
{
    fs::create_directory("folder.bin");
    fs::create_directory("folder.hex");
    for (const char* name : {"missing.bin", "missing.hex", "folder.bin", "folder.hex", ""}) {
        SCOPED_TRACE(name);
        SetUp();
        view_ = FakeMainView();
        Load(FlashBuffer, std::vector<std::uint8_t>(16, 0x77));
        FlashBuffer.hexFile = std::string(name).ends_with(".bin");
        const bool flag = FlashBuffer.hexFile;
        EXPECT_EQ(files_.LoadImageFile(name, FlashBuffer), -1);
        ExpectRedWithMessage("Cannot open the file '" + std::string(name) + "' for reading!");
        EXPECT_EQ(FlashBuffer.hexFile, flag);
        EXPECT_EQ(flashGrid_.Cell(1, 1), "77");
        EXPECT_EQ(view_.caption, kMainCaption);
    }
}

// A load or save runs on its own thread, so that a file operation that waits
// for the other end of a pipe fails the test instead of hanging the suite;
// the pipe's other end is opened to set the waiting thread free.
template <typename Operation>
bool EndsWithoutWaiting(const std::string& pipe, Operation operation)
{
    auto done = std::async(std::launch::async, operation);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    const int other = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    done.wait();
    if (other >= 0)
        ::close(other);
    return false;
}

TEST_F(ImageFilesTest, APipeGivenAsTheFileNameIsRefusedAtOnce)
{
    for (const char* name : {"pipe.bin", "pipe.hex"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::mkfifo(name, 0600), 0);
        view_ = FakeMainView();
        Load(FlashBuffer, std::vector<std::uint8_t>(16, 0x77));
        std::int32_t loaded = 0;
        ASSERT_TRUE(EndsWithoutWaiting(name, [&] { loaded = files_.LoadImageFile(name, FlashBuffer); }));
        EXPECT_EQ(loaded, -1);
        ExpectRedWithMessage("Cannot open the file '" + std::string(name) + "' for reading!");
        EXPECT_EQ(flashGrid_.Cell(1, 1), "77");

        view_ = FakeMainView();
        bool saved = true;
        ASSERT_TRUE(EndsWithoutWaiting(name, [&] { saved = files_.SaveImageFile(name, FlashBuffer); }));
        EXPECT_FALSE(saved);
        ExpectRedWithMessage("Cannot open the file '" + std::string(name) + "' for writing!");
        EXPECT_TRUE(fs::is_fifo(name)) << "a pipe is never deleted";
    }
}

// --- writer ---

TEST_F(ImageFilesTest, SaveWorkedExamples)
{
    std::vector<std::uint8_t> forty(40);
    for (std::size_t i = 0; i < 40; ++i)
        forty[i] = static_cast<std::uint8_t>(i);
    struct Row {
        std::vector<std::uint8_t> bytes;
        std::string hex;
        std::string raw;
    };
    const Row rows[] = {
        {{1, 2, 3, 0xFF, 0xFF}, Lines({":03000000010203F7", ":00000001FF"}), std::string("\x01\x02\x03", 3)},
        {std::vector<std::uint8_t>(10, 0xFF), Lines({":01000000FF00", ":00000001FF"}), "\xFF"},
        {{}, Lines({":00000001FF"}), ""},
        {forty,
         Lines({":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0",
                ":080020002021222324252627BC", ":00000001FF"}),
         std::string(forty.begin(), forty.end())},
    };
    for (MemoryBuffer* buffer : {&FlashBuffer, &EepromBuffer}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.hex);
            EXPECT_EQ(SaveBytes("out.hex", row.bytes, *buffer), row.hex);
            EXPECT_TRUE(buffer->hexFile);
            EXPECT_EQ(SaveBytes("out.bin", row.bytes, *buffer), row.raw);
            EXPECT_FALSE(buffer->hexFile);
        }
    }
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ImageFilesTest, SaveOf33Bytes)
{
    auto bytes = RandomBytes(33, 3);
    bytes[32] = 0x5A;
    const std::string hex = SaveBytes("33.hex", bytes, FlashBuffer);
    ASSERT_EQ(hex.size(), (9 + 64 + 4) + (9 + 2 + 4) + 13);
    EXPECT_EQ(hex.substr(0, 9), ":20000000");
    EXPECT_EQ(hex.substr(77, 14), ":010020005A85\r");
    EXPECT_EQ(hex.substr(hex.size() - 13), ":00000001FF\r\n");
}

TEST_F(ImageFilesTest, SaveShowsProgressAndSuccess)
{
    view_.caption = "busy";
    auto bytes = RandomBytes(100, 4);
    bytes.back() = 0x00;
    SaveBytes("progress.hex", bytes, EepromBuffer);
    ASSERT_EQ(view_.fillHistory.size(), 2u);
    EXPECT_EQ(view_.fillHistory[0], IndicatorColour::Yellow);
    EXPECT_EQ(view_.fillHistory[1], IndicatorColour::Lime);
    EXPECT_GE(view_.repaints, 1);
    EXPECT_EQ(view_.caption, kMainCaption);
    EXPECT_EQ(view_.processEventsCalls, 1) << "once per block of records";
    EXPECT_EQ(EepromBuffer.loadedLength, 100) << "a save changes only the flag";
}

TEST_F(ImageFilesTest, LongHexLoadsAndSavesProcessEventsOncePerBlock)
{
    int busyCalls = 0;
    view_.onProcessEvents = [&] { busyCalls += files_.Busy() ? 1 : 0; };
    // Long runs of 16-byte records, as the toolchains write them, broken by
    // a comment now and then, so that the runs, their blocks and the
    // line-by-line reader all count lines.
    const auto isComment = [](int line) { return line % 700 == 699; };
    const auto file = [&](int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i) {
            if (isComment(i)) {
                text += "# comment\r\n";
                continue;
            }
            std::vector<std::uint8_t> data(16);
            for (int k = 0; k < 16; ++k)
                data[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(i * 7 + k);
            text += HexRecord(0x00, i * 16 & 0xFFFF, data, "\r\n");
        }
        return text;
    };
    const HexDecoder best = SelectedHexDecoder();
    for (const HexDecoder decoder : {best, HexDecoder::Exact}) {
        ASSERT_TRUE(SelectHexDecoder(decoder));
        for (const int lines : {1023, 1024, 1025, 2048, 2049, 4096}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(decoder)) + ", lines " + std::to_string(lines));
            busyCalls = 0;
            view_.processEventsCalls = 0;
            // 16 bytes per record at 16 times its line number (all below 64 KiB).
            const std::string text = file(lines);
            EXPECT_EQ(LoadText("long.hex", text, FlashBuffer), 16 * lines);
            EXPECT_EQ(FlashBuffer.bytes[16 * (lines - 1) + 15], static_cast<std::uint8_t>((lines - 1) * 7 + 15));
            EXPECT_EQ(view_.processEventsCalls, (lines + kHexEventLines - 1) / kHexEventLines);
            EXPECT_EQ(busyCalls, view_.processEventsCalls) << "all of them while the file loads";
        }
    }
    ASSERT_TRUE(SelectHexDecoder(best));
    // Data records of 32 bytes: 1024 of them are one block.
    const std::vector<std::pair<std::size_t, int>> saves = {{32 * 1024, 1}, {32 * 1024 + 1, 2}, {0x3FFE0, 8}};
    for (const auto& [size, calls] : saves) {
        SCOPED_TRACE(size);
        auto image = RandomBytes(size, 5);
        image.back() = 0x00;
        busyCalls = 0;
        view_.processEventsCalls = 0;
        SaveBytes("long.hex", image, FlashBuffer);
        EXPECT_EQ(view_.processEventsCalls, calls);
        EXPECT_EQ(busyCalls, calls);
    }
    EXPECT_TRUE(view_.messages.empty());
    view_.onProcessEvents = nullptr;
}

TEST_F(ImageFilesTest, SaveAfterAFailedLoadWritesAnEmptyImage)
{
    std::fill(FlashBuffer.bytes, FlashBuffer.bytes + 16, 0x12);
    FlashBuffer.loadedLength = -1;
    EXPECT_TRUE(files_.SaveImageFile("failed.hex", FlashBuffer));
    EXPECT_EQ(TempFolder::Read("failed.hex"), ":00000001FF\r\n");
    EXPECT_TRUE(files_.SaveImageFile("failed.bin", FlashBuffer));
    EXPECT_EQ(TempFolder::Read("failed.bin"), "");
    EXPECT_EQ(view_.indicatorFill, IndicatorColour::Lime);
}

TEST_F(ImageFilesTest, SaveReplacesAnOldFile)
{
    TempFolder::Write("old.bin", std::string(1000, 'x'));
    EXPECT_EQ(SaveBytes("old.bin", {1, 2}, FlashBuffer), std::string("\x01\x02", 2));
}

TEST_F(ImageFilesTest, CannotOpenForWriting)
{
    fs::create_directory("folder.hex");
    for (const char* name : {"folder.hex", "no/such/folder.bin", ""}) {
        SCOPED_TRACE(name);
        view_ = FakeMainView();
        FlashBuffer.loadedLength = 4;
        FlashBuffer.hexFile = std::string(name).ends_with(".bin");  // the opposite of what a save would set
        const bool flag = FlashBuffer.hexFile;
        EXPECT_FALSE(files_.SaveImageFile(name, FlashBuffer));
        ExpectRedWithMessage("Cannot open the file '" + std::string(name) + "' for writing!");
        EXPECT_EQ(FlashBuffer.loadedLength, 4);
        EXPECT_EQ(FlashBuffer.hexFile, flag);
    }
    EXPECT_TRUE(fs::is_directory("folder.hex")) << "a folder is never deleted";
}

TEST_F(ImageFilesTest, FailedWriteIsReported)
{
    const std::string name = "/dev/full";
    if (!fs::is_character_file(name))
        GTEST_SKIP() << "no /dev/full here";
    FlashBuffer.loadedLength = 0x10000;
    EXPECT_FALSE(files_.SaveImageFile(name, FlashBuffer));
    ExpectRedWithMessage("Problem while writing file '/dev/full'!");
    EXPECT_TRUE(fs::is_character_file(name)) << "a device is never deleted";
}

// --- writer and reader together ---

TEST_F(ImageFilesTest, FullFlashRoundTrips)
{
    auto image = RandomBytes(static_cast<std::size_t>(kFlashCapacity), 5);
    image.back() = 0x00;
    for (const char* name : {"full.hex", "full.bin"}) {
        SCOPED_TRACE(name);
        SetUp();
        const std::string file = SaveBytes(name, image, FlashBuffer);
        std::fill(FlashBuffer.bytes, FlashBuffer.bytes + kFlashCapacity, 0xEE);
        FlashBuffer.loadedLength = files_.LoadImageFile(name, FlashBuffer);
        EXPECT_EQ(FlashBuffer.loadedLength, kFlashCapacity);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), FlashBuffer.bytes));
        EXPECT_EQ(flashGrid_.Cell(0, 16384), "3FFF0");
        if (IsHexFileName(name)) {
            // Each further 64 KiB starts with its extended linear address.
            const std::size_t line = 9 + 64 + 4;
            const std::size_t segment = 2048 * line;
            EXPECT_EQ(file.substr(segment, 17), ":020000040001F9\r\n");
            EXPECT_EQ(file.substr(2 * segment + 17, 17), ":020000040002F8\r\n");
            EXPECT_EQ(file.substr(3 * segment + 34, 17), ":020000040003F7\r\n");
            EXPECT_EQ(file.size(), 4 * segment + 3 * 17 + 13);
        }
    }
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ImageFilesTest, AHexFileTooLargeToReadWholeLoadsAcrossItsChunks)
{
    // Eight full images one after the other (5 MB, read in chunks, records
    // cut at every chunk's end), a comment of odd length between them so
    // the cuts fall elsewhere in each: every copy is stored over the one
    // before, so only the last one's bytes remain.
    constexpr unsigned kCopies = 8;
    std::string text;
    std::vector<std::uint8_t> image;
    for (unsigned copy = 0; copy < kCopies; ++copy) {
        image = RandomBytes(static_cast<std::size_t>(kFlashCapacity), 20 + copy);
        image.back() = 0x00;
        std::string file = SaveBytes("copy.hex", image, FlashBuffer);
        ASSERT_EQ(file.substr(file.size() - 13), ":00000001FF\r\n");
        file.resize(file.size() - 13);
        // The writer gives no address record before the first 64 KiB.
        text += ":020000040000FA\r\n" + file + "# next\n";
    }
    ASSERT_GT(text.size(), std::size_t{4} << 20) << "more than a load reads in one call";
    const HexDecoder best = SelectedHexDecoder();
    for (const HexDecoder decoder : {best, HexDecoder::Exact}) {
        SCOPED_TRACE(static_cast<int>(decoder));
        ASSERT_TRUE(SelectHexDecoder(decoder));
        std::fill(FlashBuffer.bytes, FlashBuffer.bytes + kFlashCapacity, 0xEE);
        EXPECT_EQ(LoadText("copies.hex", text, FlashBuffer), kFlashCapacity);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), FlashBuffer.bytes));
    }
    ASSERT_TRUE(SelectHexDecoder(best));
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ImageFilesTest, WriterAndReaderAgree)
{
    for (std::size_t size : {1u, 31u, 32u, 33u, 0x3FFFu, 0x4000u}) {
        for (MemoryBuffer* buffer : {&FlashBuffer, &EepromBuffer}) {
            SCOPED_TRACE(size);
            SetUp();
            auto image = RandomBytes(size, static_cast<unsigned>(size));
            image.back() = 0x01;
            SaveBytes("agree.eep", image, *buffer);
            std::fill(buffer->bytes, buffer->bytes + buffer->capacity, 0xEE);
            EXPECT_EQ(files_.LoadImageFile("agree.eep", *buffer), static_cast<std::int32_t>(size));
            EXPECT_TRUE(std::equal(image.begin(), image.end(), buffer->bytes));
        }
    }
    for (std::size_t size : {0xFFFFu, 0x10000u, 0x10001u, 0x3FFE0u}) {
        SCOPED_TRACE(size);
        SetUp();
        auto image = RandomBytes(size, static_cast<unsigned>(size));
        image.back() = 0x01;
        SaveBytes("agree.hex", image, FlashBuffer);
        std::fill(FlashBuffer.bytes, FlashBuffer.bytes + kFlashCapacity, 0xEE);
        EXPECT_EQ(files_.LoadImageFile("agree.hex", FlashBuffer), static_cast<std::int32_t>(size));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), FlashBuffer.bytes));
    }
    EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ImageFilesTest, NoOtherLoadOrSaveWhileHexIsBusy)
{
    TempFolder::Write("other.bin", std::vector<std::uint8_t>(8, 0x44));
    EepromBuffer.loadedLength = 7;
    int nested = 0;
    view_.onProcessEvents = [&] {
        if (nested++ > 0)
            return;
        EXPECT_TRUE(files_.Busy());
        EXPECT_EQ(files_.LoadImageFile("other.bin", EepromBuffer), 7);
        EXPECT_FALSE(files_.SaveImageFile("nested.bin", EepromBuffer));
    };

    const std::size_t fills = view_.fillHistory.size();
    EXPECT_EQ(LoadText("busy.hex", Lines({":03000000010203F7", ":00000001FF"}), FlashBuffer), 3);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(EepromBuffer.bytes[0], 0x00);
    EXPECT_EQ(EepromBuffer.loadedLength, 7);
    EXPECT_FALSE(fs::exists("nested.bin"));
    EXPECT_EQ(view_.fillHistory.size(), fills);

    nested = 0;
    SaveBytes("busy.eep", {1, 2, 3}, FlashBuffer);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(EepromBuffer.bytes[0], 0x00);
    EXPECT_FALSE(fs::exists("nested.bin"));
    EXPECT_TRUE(view_.messages.empty());
    EXPECT_FALSE(files_.Busy());
    // Only the outer save changed the indicator.
    ASSERT_EQ(view_.fillHistory.size(), fills + 2);
    view_.onProcessEvents = nullptr;
}

}  // namespace
}  // namespace velmora::testing
