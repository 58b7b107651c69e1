#include "buffers/HexDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/HexDigits.h"
#include "buffers/ImageFiles.h"
#include "tests/buffers/BufferFixture.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/HexRecords.h"

namespace velmora::testing {
namespace {

constexpr const char* kNoFastForm = "no AVX2 here: the line-by-line reader is the only one";

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_BUFFER_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same line with each pair's digits in lower case at random.
std::string MixedCase(std::string line, std::mt19937& random)
{
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
        if (random() % 2 != 0) {
            line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
            line[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i + 1])));
        }
    }
    return line;
}

std::vector<std::uint8_t> RandomData(std::size_t count, std::mt19937& random)
{
    std::vector<std::uint8_t> data(count);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    return data;
}

// The tests of the fast form select it first (and are skipped where the
// processor lacks it); the form the processor chose is put back afterwards.
class HexDecodeTest : public BufferTest {
protected:
    void TearDown() override
    {
        SelectHexDecoder(best_);
        BufferTest::TearDown();
    }

    HexDecoder best_ = SelectedHexDecoder();
};

TEST_F(HexDecodeTest, ARecordOfAnyLengthWithABadCharacterIsNotTaken)
{
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    // Characters just outside the digit and letter ranges, and ones that only
    // look like digits after masking.
    const unsigned char bad[] = {'/', ':', '@', 'G', '`', 'g', ' ', '\r', '\n', 0x00, 0x80, 0xB0, 0xC1, 0xE6, 0xFF};
    std::mt19937 random(7);
    for (int count : {0, 1, 7, 15, 16, 17, 31, 32, 33, 37, 48, 100, 255}) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> data = RandomData(static_cast<std::size_t>(count), random);
        const std::string line = MixedCase(HexRecord(0x00, 0x10, data), random) + "\n";
        for (int trial = 0; trial < 8; ++trial) {
            std::string broken = line;
            // Any character from the count to the checksum.
            const std::size_t at = 1 + random() % (line.size() - 2);
            broken[at] = static_cast<char>(bad[random() % sizeof bad]);
            std::vector<std::uint8_t> bytes(0x200, 0xEE);
            HexRun run{bytes.data(), 0x200, 0, 0};
            FakeMainView view;
            EXPECT_EQ(TakeRecords(reinterpret_cast<const unsigned char*>(broken.data()), broken.size(), run, view).taken,
                      0u)
                << "bad character at " << at;
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xEE), 0x200) << "bad character at " << at;
            EXPECT_EQ(run.position, 0);
        }
    }
}

TEST_F(HexDecodeTest, ARunProcessesEventsWhereABlockStartsAndStopsWhereTheArrayEnds)
{
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    // Four 32-byte records, one of them with LF only, then a short record.
    const std::string text =
        ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\r\n"
        ":20002000202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3FD0\n"
        ":20004000404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FB0\r\n"
        ":20006000606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F90\r\n"
        ":0300800001020377\r\n";
    std::vector<std::uint8_t> bytes(0x100, 0xEE);
    FakeMainView view;
    // The short record is the first line of a block: its events are done.
    HexRun run{bytes.data(), 0x100, 0, 0, ImageMemory::Flash, kHexEventLines - 4};
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const HexRunResult result = TakeRecords(data, text.size(), run, view);
    EXPECT_EQ(result.taken, text.size());
    EXPECT_FALSE(result.eventsProcessed) << "no line ahead";
    EXPECT_EQ(view.processEventsCalls, 1) << "once per block of lines";
    EXPECT_EQ(run.line, kHexEventLines + 1);
    EXPECT_EQ(run.position, 0x83);
    for (int i = 0; i < 0x80; ++i)
        ASSERT_EQ(bytes[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(bytes[0x82], 3);
    EXPECT_EQ(bytes[0x83], 0xEE);

    // The same run against a smaller array stops before the record that
    // does not fit; a run that reaches the end of its text has no line ahead.
    HexRun small{bytes.data(), 0x50, 0, 0};
    view = FakeMainView();
    EXPECT_EQ(TakeRecords(data, text.size(), small, view).taken, 77u + 76);
    const HexRunResult whole = TakeRecords(data, 77, small, view);
    EXPECT_EQ(whole.taken, 77u);
    EXPECT_FALSE(whole.eventsProcessed);
    // An incomplete line, a wrong checksum, a type 04 of 32 bytes: nothing taken.
    for (const std::string& line :
         {text.substr(0, 76), std::string(":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF1\r\n"),
          std::string(":20000004000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FEC\r\n")}) {
        EXPECT_EQ(TakeRecords(reinterpret_cast<const unsigned char*>(line.data()), line.size(), run, view).taken, 0u)
            << line;
    }
}

TEST_F(HexDecodeTest, TheFastFormLoadsAMixedFileAsTheLineByLineReaderDoes)
{
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    std::mt19937 random(11);
    // Usual records with a few odd ones, lower case, other types and a line
    // that breaks the run, ending in an error.
    std::string file;
    const auto record = [&](int type, int address, const std::vector<std::uint8_t>& data) {
        file += MixedCase(HexRecord(type, address, data), random) + (random() % 3 ? "\r\n" : "\n");
    };
    for (int segment = 0; segment < 3; ++segment) {
        if (segment > 0)
            record(0x04, 0, {0x00, static_cast<std::uint8_t>(segment)});
        for (int address = 0; address < 0x10000; address += 32) {
            std::vector<std::uint8_t> data = RandomData(32, random);
            if (address % 0x1000 == 0x0800)
                data.resize(random() % 32);
            record(0x00, address, data);
            if (address % 0x2000 == 0x0400)
                file += "# comment\r\n";
        }
    }
    record(0x02, 0, {0x30, 0x00});
    record(0x00, 0x0010, std::vector<std::uint8_t>(32, 0x5A));
    file += ":20002000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FFF\r\n";  // bad checksum
    TempFolder folder;
    TempFolder::Write("mixed.hex", file);

    struct Loaded {
        std::int32_t length;
        int events;
        std::vector<std::uint8_t> bytes;
    };
    const auto load = [&](HexDecoder form) {
        EXPECT_TRUE(SelectHexDecoder(form));
        SetUp();
        FakeMainView view;
        ImageFiles files(view, view, view);
        const std::int32_t length = files.LoadImageFile("mixed.hex", FlashBuffer);
        EXPECT_EQ(view.messages, std::vector<std::string>{"Error in hex-file!"});
        return Loaded{length, view.processEventsCalls,
                      std::vector<std::uint8_t>(FlashBuffer.bytes, FlashBuffer.bytes + kFlashCapacity)};
    };
    const Loaded exact = load(HexDecoder::Exact);
    EXPECT_EQ(exact.length, 0x30040);
    EXPECT_EQ(exact.bytes[0x30010], 0x5A);
    const Loaded fast = load(HexDecoder::Avx2);
    EXPECT_EQ(fast.length, exact.length);
    EXPECT_EQ(fast.events, exact.events);
    EXPECT_TRUE(fast.bytes == exact.bytes);
}

// A run checks the start of the line after each pair of lines; at the end of
// the text there is none, or only its first characters, and nothing past the
// text may be read for it. The text lies in a heap block of exactly its size,
// so AddressSanitizer sees any read past it.
TEST_F(HexDecodeTest, ARunThatEndsWithTheTextIsTakenWholeAndNothingPastItIsRead)
{
    std::mt19937 random(29);
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    for (const int count : {16, 32}) {
        for (const char* ending : {"\r\n", "\n"}) {
            for (int cut = 0; cut < 24; ++cut) {
                const int lines = cut % 6 + 1;
                // Then the next line's first characters, none to three of them.
                const std::string next =
                    std::string(":" + std::to_string(count)).substr(0, static_cast<std::size_t>(cut / 6));
                SCOPED_TRACE(std::to_string(count) + " bytes, " + std::to_string(lines) + " lines" +
                             (ending[0] == '\r' ? ", CR LF" : ", LF") + ", then \"" + next + "\"");
                std::string text;
                std::vector<std::uint8_t> expected(0x200, 0xEE);
                for (int i = 0; i < lines; ++i) {
                    const std::vector<std::uint8_t> data = RandomData(static_cast<std::size_t>(count), random);
                    std::copy(data.begin(), data.end(), expected.begin() + 0x40 + i * count);
                    text += HexRecord(0x00, 0x40 + i * count, data) + ending;
                }
                const std::size_t records = text.size();
                text += next;
                const auto exact = std::make_unique<unsigned char[]>(text.size());
                std::copy(text.begin(), text.end(), exact.get());
                std::vector<std::uint8_t> bytes(0x200, 0xEE);
                HexRun run{bytes.data(), 0x200, 0, 0};
                FakeMainView view;
                EXPECT_EQ(TakeRecords(exact.get(), text.size(), run, view).taken, records);
                EXPECT_EQ(run.position, 0x40 + lines * count);
                EXPECT_EQ(run.line, lines);
                EXPECT_TRUE(bytes == expected);
            }
        }
    }
}

// A run's digits are checked through tables. Every byte value takes the
// place of a data digit, in both lines of a pair and in each part of a line,
// with a checksum made for each value the character could be taken for: the
// line is taken only when the character is the hex digit of that value, and
// nothing of it is stored otherwise.
TEST_F(HexDecodeTest, ARunTakesADigitOnlyForItsOwnValue)
{
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    for (const int count : {16, 32}) {
        std::vector<std::vector<std::uint8_t>> data(6, std::vector<std::uint8_t>(static_cast<std::size_t>(count)));
        for (std::size_t line = 0; line < data.size(); ++line) {
            for (std::size_t i = 0; i < data[line].size(); ++i)
                data[line][i] = static_cast<std::uint8_t>(line * 41 + i * 7);
        }
        const int lastDigit = 9 + 2 * count - 1;
        for (const int changedLine : {2, 3}) {
            for (const int place : {9, 10, 9 + count, lastDigit - 1, lastDigit}) {
                for (int value = 0; value < 16; ++value) {
                    std::vector<std::vector<std::uint8_t>> lines = data;
                    std::uint8_t& byte = lines[static_cast<std::size_t>(changedLine)][static_cast<std::size_t>((place - 9) / 2)];
                    byte = static_cast<std::uint8_t>((place - 9) % 2 == 0 ? (byte & 0x0F) | value << 4
                                                                          : (byte & 0xF0) | value);
                    std::string text;
                    for (std::size_t line = 0; line < lines.size(); ++line)
                        text += HexRecord(0x00, static_cast<int>(line) * count, lines[line]) + "\n";
                    const std::size_t lineSize = text.size() / lines.size();
                    std::vector<std::uint8_t> bytes(0x100);
                    FakeMainView view;
                    for (int c = 0; c < 256; ++c) {
                        text[static_cast<std::size_t>(changedLine) * lineSize + static_cast<std::size_t>(place)] =
                            static_cast<char>(c);
                        const int digit = kHexDigitValues[static_cast<std::size_t>(c)];
                        std::fill(bytes.begin(), bytes.end(), 0xEE);
                        HexRun run{bytes.data(), 0x100, 0, 0};
                        const std::size_t taken =
                            TakeRecords(reinterpret_cast<const unsigned char*>(text.data()), text.size(), run, view)
                                .taken;
                        const bool good = digit == value;
                        ASSERT_EQ(taken, good ? text.size() : lineSize * static_cast<std::size_t>(changedLine))
                            << count << " bytes, line " << changedLine << ", place " << place << ", value "
                            << value << ", character " << c;
                        if (!good) {
                            ASSERT_EQ(bytes[static_cast<std::size_t>(changedLine * count)], 0xEE);
                            ASSERT_EQ(bytes[static_cast<std::size_t>(changedLine * count + count - 1)], 0xEE);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(HexDecodeTest, RunsTakeEveryWellFormedRecordAndStoreNothingFromOtherLines)
{
    std::mt19937 random(17);
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    // Every length, in either case, with either line end; the text goes on
    // after the line, so the run has a next line to process events for.
    for (int count = 0; count <= 255; ++count) {
        SCOPED_TRACE(count);
        const std::vector<std::uint8_t> data = RandomData(static_cast<std::size_t>(count), random);
        std::string line = HexRecord(0x00, 0x0100 + count, data);
        if (count % 2)
            std::transform(line.begin(), line.end(), line.begin(), [](char c) { return std::tolower(c); });
        line += count % 3 ? "\r\n" : "\n";
        const std::string text = line + "# next";
        std::vector<std::uint8_t> bytes(0x300, 0xEE);
        HexRun run{bytes.data(), 0x300, 0, 0, ImageMemory::Flash, kHexEventLines - 1};
        FakeMainView view;
        const HexRunResult result =
            TakeRecords(reinterpret_cast<const unsigned char*>(text.data()), text.size(), run, view);
        EXPECT_EQ(result.taken, line.size());
        EXPECT_TRUE(result.eventsProcessed);
        EXPECT_EQ(run.position, 0x0100 + 2 * count);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 0x0100 + count));
        EXPECT_EQ(bytes[static_cast<std::size_t>(0x0100 + count) - 1], 0xEE);
        EXPECT_EQ(bytes[static_cast<std::size_t>(0x0100 + 2 * count)], 0xEE);
    }

    // Extended addresses move the records after them, in one run; other
    // types store nothing.
    const std::string moved = HexRecord(0x02, 0, {0x00, 0x01}) + "\r\n" + HexRecord(0x00, 0x02, {0x11, 0x22}) +
                              "\n" + HexRecord(0x04, 0, {0x00, 0x00}) + "\n" + HexRecord(0x03, 0, {1, 2, 3, 4}) +
                              "\n" + HexRecord(0x00, 0x04, {0x33}) + "\n" + HexRecord(0x01, 0, {}) + "\n";
    std::vector<std::uint8_t> bytes(0x20, 0xEE);
    HexRun run{bytes.data(), 0x20, 0, 0, ImageMemory::Flash, 3 * kHexEventLines - 3};
    FakeMainView view;
    EXPECT_EQ(TakeRecords(reinterpret_cast<const unsigned char*>(moved.data()), moved.size(), run, view).taken,
              moved.size());
    EXPECT_EQ(run.base, 0);
    EXPECT_EQ(run.position, 5);
    EXPECT_EQ(run.line, 3 * kHexEventLines + 3);
    EXPECT_EQ(view.processEventsCalls, 1) << "before the line that starts the block";
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x14),
              (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0x33, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0x22}));

    // Lines the line-by-line reader reports or passes over: none is taken
    // and not one byte is stored from it, whatever follows.
    const std::string good = HexRecord(0x00, 0, std::vector<std::uint8_t>(32, 0x5A));
    const std::string shortOf32 = ":20000000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"short line whose next line ends at the promised place",
         shortOf32 + "\n" + HexRecord(0x00, 0x10, std::vector<std::uint8_t>(11, 0x01)) + "\n"},
        {"the same with CR LF", shortOf32 + "\r\n" + std::string(31, '0') + "\r\n"},
        {"short line that the line-by-line reader passes over", shortOf32 + "0\n# thirty-two characters of text.\n"},
        {"wrong checksum", good.substr(0, good.size() - 1) + (good.back() == '0' ? "1" : "0") + "\n"},
        {"a blank among the digits", good.substr(0, 20) + " " + good.substr(21) + "\n"},
        {"a digit of another alphabet", good.substr(0, 40) + "G" + good.substr(41) + "\n"},
        {"a trailing blank", good + " \n"},
        {"a lone CR", good + "\r" + good + "\n"},
        {"no line end", good},
        {"past the array", HexRecord(0x00, 0x0FF0, std::vector<std::uint8_t>(32, 0x5A)) + "\n"},
        {"a CR in place of the checksum's last digit", good.substr(0, good.size() - 1) + "\r\n"},
        {"the same in a 16-byte record",
         HexRecord(0x00, 0, std::vector<std::uint8_t>(16, 0x5A)).substr(0, 42) + "\r\n"},
        {"segment address of three bytes", HexRecord(0x02, 0, {0x00, 0x10, 0x00}) + "\n" + good + "\n"},
    };
    for (const auto& [what, text] : refused) {
        SCOPED_TRACE(what);
        // In a heap block of exactly its size, so that AddressSanitizer sees
        // any read past the text.
        const auto exact = std::make_unique<unsigned char[]>(text.size());
        std::copy(text.begin(), text.end(), exact.get());
        std::vector<std::uint8_t> array(0x1000, 0xEE);
        HexRun refusedRun{array.data(), 0x1000, 0, 7};
        const HexRunResult result = TakeRecords(exact.get(), text.size(), refusedRun, view);
        EXPECT_EQ(result.taken, 0u);
        EXPECT_EQ(refusedRun.position, 7);
        EXPECT_EQ(std::count(array.begin(), array.end(), 0xEE), 0x1000);
    }
    // The reference form takes nothing: every line goes to the exact reader.
    ASSERT_TRUE(SelectHexDecoder(HexDecoder::Exact));
    const std::string one = HexRecord(0x00, 0, {1, 2, 3}, "\n");
    std::uint8_t array[4] = {};
    HexRun exactRun{array, 4, 0, 0};
    EXPECT_EQ(TakeRecords(reinterpret_cast<const unsigned char*>(one.data()), one.size(), exactRun, view).taken, 0u);
}

TEST_F(HexDecodeTest, EveryFormWritesTheSameRecordLines)
{
    std::mt19937 random(29);
    for (HexDecoder form : {HexDecoder::Exact, HexDecoder::Avx2}) {
        if (!SelectHexDecoder(form))
            continue;
        SCOPED_TRACE(form == HexDecoder::Avx2 ? "AVX2" : "exact");
        for (int count = 0; count <= 255; ++count) {
            const std::vector<std::uint8_t> data = RandomData(static_cast<std::size_t>(count), random);
            const int type = count % 7 == 3 ? 0x04 : 0x00;
            const int address = static_cast<int>(random() & 0xFFFF);
            std::string line(2 * 255 + 20, '#');
            const std::size_t size = FormatHexRecord(type, address, data.data(), count, line.data());
            ASSERT_EQ(size, static_cast<std::size_t>(2 * count + 13)) << count;
            EXPECT_EQ(line.substr(0, size), HexRecord(type, address, data, "\r\n")) << count;
            EXPECT_EQ(line[size], '#') << "nothing past the line";
        }
    }
}

// What a load leaves behind, all of it compared between the two forms.
struct LoadOutcome {
    std::int32_t length = 0;
    std::vector<std::string> messages;
    IndicatorColour indicator = IndicatorColour::ButtonFace;
    int events = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> firstRow;
};

// Files made like the tools that write them, and files damaged where the
// fast path and the line-by-line reader could part.
std::vector<std::pair<std::string, std::string>> DifferentialFiles()
{
    std::mt19937 random(23);
    const auto bytesOf = [&](std::size_t count) { return RandomData(count, random); };
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* fixture : {"short-line.hex", "short-line-even.hex", "objcopy.eep"})
        files.emplace_back(fixture, Fixture(fixture));

    // avr-objcopy: 16-byte records, segment addresses past 64 KiB, CR LF.
    std::string objcopy;
    for (int address = 0; address < 0x30000; address += 16) {
        if (address % 0x10000 == 0 && address > 0)
            objcopy += HexRecord(0x02, 0, {static_cast<std::uint8_t>(address >> 12), 0x00}) + "\r\n";
        objcopy += HexRecord(0x00, address & 0xFFFF, bytesOf(16)) + "\r\n";
    }
    objcopy += HexRecord(0x01, 0, {}) + "\r\n";
    files.emplace_back("objcopy.hex", objcopy);

    // srec_cat: a linear address first, 32-byte records, LF, lower case here.
    std::string srecCat = HexRecord(0x04, 0, {0x00, 0x00}) + "\n";
    for (int address = 0; address < 0x20000; address += 32) {
        if (address % 0x10000 == 0 && address > 0)
            srecCat += HexRecord(0x04, 0, {0x00, static_cast<std::uint8_t>(address >> 16)}) + "\n";
        std::string line = HexRecord(0x00, address & 0xFFFF, bytesOf(32));
        std::transform(line.begin(), line.end(), line.begin(), [](char c) { return std::tolower(c); });
        srecCat += line + "\n";
    }
    srecCat += HexRecord(0x01, 0, {}) + "\n";
    files.emplace_back("srec_cat.hex", srecCat);

    // Every length, with comments, blank lines, a last line without its end.
    std::string lengths;
    for (int count = 1; count <= 255; ++count) {
        lengths += HexRecord(0x00, (count * 37) & 0xFFFF, bytesOf(static_cast<std::size_t>(count)));
        lengths += count % 5 == 0 ? "\n\n# comment\r\n" : count % 2 ? "\r\n" : "\n";
    }
    files.emplace_back("every-length.hex", lengths + HexRecord(0x00, 0x20, {9, 8, 7}));

    // Errors: a bad pair, a wrong checksum, a record past the EEPROM, an
    // extended address of the wrong size, a line too long for the buffer.
    const std::string head = HexRecord(0x00, 0, bytesOf(32)) + "\r\n" + HexRecord(0x00, 32, bytesOf(16)) + "\n";
    std::string badPair = HexRecord(0x00, 48, bytesOf(16));
    badPair[20] = 'x';
    std::string badSum = HexRecord(0x00, 48, bytesOf(16));
    badSum[badSum.size() - 1] = badSum.back() == 'F' ? 'E' : 'F';
    files.emplace_back("bad-pair.hex", head + badPair + "\n" + head);
    files.emplace_back("bad-checksum.hex", head + badSum + "\r\n" + head);
    files.emplace_back("past-eeprom.hex", head + HexRecord(0x00, 0x3FF0, bytesOf(32)) + "\n" + head);
    files.emplace_back("wide-extended.hex", head + HexRecord(0x04, 0, {0, 0, 1}) + "\n" + head);
    files.emplace_back("long-line.hex", head + ":" + std::string(2100, '0') + "\n" + head);

    // In runs of 16- and 32-byte records, a line of the run's length with a
    // right checksum that is no data record of that length (another type,
    // another count, no colon), a line whose end is not where the run's ends
    // are (the end character changed, one more character before it), a
    // record whose address jumps by 256 and one with a wrong checksum, at
    // either place of a pair of lines.
    for (const std::uint8_t count : {16, 32}) {
        for (const char* ending : {"\r\n", "\n"}) {
            for (int variant = 0; variant < 9; ++variant) {
                for (int place : {1, 2}) {
                    std::string text;
                    for (int i = 0; i < 6; ++i) {
                        std::vector<std::uint8_t> fields{count, 0x01, static_cast<std::uint8_t>(i * count), 0x00};
                        const std::vector<std::uint8_t> data = bytesOf(count);
                        fields.insert(fields.end(), data.begin(), data.end());
                        if (i == place) {
                            if (variant < 2)
                                fields[3] = variant == 0 ? 0x01 : 0x03;
                            else if (variant < 4)
                                fields[0] = static_cast<std::uint8_t>(variant == 2 ? count - 1 : count + 1);
                            else if (variant == 7)
                                fields[1] = 0x02;
                        }
                        std::string line = HexLine(fields);
                        std::string end = ending;
                        if (i == place && variant == 4)
                            line[0] = ';';
                        if (i == place && variant == 5)
                            end[0] = end[0] == '\r' ? 'x' : '\r';
                        if (i == place && variant == 6)
                            line += '0';
                        if (i == place && variant == 8)
                            line[20] = line[20] == '7' ? '8' : '7';  // a data digit: the checksum is wrong
                        text += line + end;
                    }
                    files.emplace_back("run-" + std::to_string(count) + (ending[0] == '\r' ? "-crlf" : "-lf") +
                                           "-variant-" + std::to_string(variant) + "-at-" + std::to_string(place) +
                                           ".hex",
                                       text);
                }
            }
        }
    }

    // Runs whose addresses follow each other, and the places where they stop
    // doing so: the end of a 64 KiB segment without an extended address (the
    // address starts again at 0), a start that is no multiple of the length,
    // an address that goes back, an extended address in the middle, the end
    // of the EEPROM and of the Flash, and the line after the run (another
    // record, a blank, a comment, a line without a colon, the end of the file
    // with and without a line end).
    for (const int count : {16, 32}) {
        for (const char* ending : {"\r\n", "\n"}) {
            const std::string tag = std::to_string(count) + (ending[0] == '\r' ? "-crlf" : "-lf");
            const auto run = [&](int from, int lines, int step) {
                std::string text;
                for (int i = 0; i < lines; ++i)
                    text += HexRecord(0x00, (from + i * step) & 0xFFFF,
                                       bytesOf(static_cast<std::size_t>(count))) + ending;
                return text;
            };
            files.emplace_back("following-wrap-" + tag, run(0x10000 - 5 * count, 11, count));
            files.emplace_back("following-unaligned-" + tag, run(8, 9, count) + run(0x200, 7, count));
            files.emplace_back("following-back-" + tag, run(0, 5, count) + run(2 * count, 6, count) +
                                                            run(0x100, 4, -count));
            files.emplace_back("following-extended-" + tag,
                               run(0x7000, 5, count) + HexRecord(0x04, 0, {0x00, 0x03}) + ending +
                                   run(0x7000 + 5 * count, 6, count) + HexRecord(0x02, 0, {0x10, 0x00}) + ending +
                                   run(0, 5, count));
            // After the first line five more fit: the pairs stop one line early.
            files.emplace_back("following-eeprom-end-" + tag, run(0x4000 - 6 * count, 9, count));
            files.emplace_back("following-flash-end-" + tag, HexRecord(0x02, 0, {0x38, 0x00}) + ending +
                                                                 run(0x8000 - 6 * count, 9, count));
            files.emplace_back("following-segment-end-" + tag, HexRecord(0x04, 0, {0x00, 0x02}) + ending +
                                                                   run(0x10000 - 6 * count, 9, count));
            const std::string lines = run(0x40, 8, count);
            const std::string noEnd = lines.substr(0, lines.size() - std::strlen(ending));
            files.emplace_back("following-then-record-" + tag, lines + HexRecord(0x00, 0x1000, {1, 2, 3}) + ending);
            files.emplace_back("following-then-blank-" + tag, lines + ending + lines);
            files.emplace_back("following-then-comment-" + tag, lines + "# " + ending + lines);
            files.emplace_back("following-then-no-colon-" + tag, lines + " " + lines);
            files.emplace_back("following-no-end-" + tag, noEnd);
            files.emplace_back("following-odd-" + tag, run(0, 7, count) + noEnd);
            // Every byte value in place of one character of a run's third line
            // (the second of its first pair), at a place that moves with it:
            // the even values in 16-byte records, the odd ones in 32-byte ones.
            if (ending[0] == '\n') {
                const std::string six = run(0, 6, count);
                const std::size_t lineSize = six.size() / 6;
                for (int c = count == 16 ? 0 : 1; c < 256; c += 2) {
                    std::string changed = six;
                    changed[2 * lineSize + 1 + static_cast<std::size_t>(c) % (lineSize - 2)] = static_cast<char>(c);
                    files.emplace_back("following-character-" + tag + "-" + std::to_string(c), changed);
                }
            }
            // One character of a long run changed, put in or taken out.
            const std::string longRun = run(0, 24, count);
            const char alphabet[] = ":0123456789ABCDEFabcdef\r\n ";
            for (int i = 0; i < 24; ++i) {
                std::string mutated = longRun;
                const std::size_t at = random() % mutated.size();
                const char c = alphabet[random() % (sizeof alphabet - 1)];
                if (i % 3 == 0)
                    mutated[at] = c;
                else if (i % 3 == 1)
                    mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), c);
                else
                    mutated.erase(at, 1);
                files.emplace_back("following-mutated-" + tag + "-" + std::to_string(i), mutated);
            }
        }
    }

    // Small files with one character changed, put in or taken out at random.
    const std::string base = head + HexRecord(0x02, 0, {0x00, 0x10}) + "\n" + HexRecord(0x00, 8, bytesOf(20)) +
                             "\r\n" + HexRecord(0x04, 0, {0x00, 0x81}) + "\r\n" + head +
                             HexRecord(0x01, 0, {}) + "\n";
    const char alphabet[] = ":0123456789ABCDEFabcdefG\r\n #";
    for (int i = 0; i < 120; ++i) {
        std::string mutated = base;
        const std::size_t at = random() % mutated.size();
        const char c = alphabet[random() % (sizeof alphabet - 1)];
        switch (i % 3) {
        case 0:
            mutated[at] = c;
            break;
        case 1:
            mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), c);
            break;
        default:
            mutated.erase(at, 1 + random() % 40);
            break;
        }
        files.emplace_back("mutated-" + std::to_string(i) + ".hex", mutated);
    }
    return files;
}

TEST_F(HexDecodeTest, TheFastFormAgreesWithTheExactReaderOnEveryFile)
{
    if (!SelectHexDecoder(HexDecoder::Avx2))
        GTEST_SKIP() << kNoFastForm;
    TempFolder folder;
    for (const auto& [name, content] : DifferentialFiles()) {
        SCOPED_TRACE(name);
        TempFolder::Write(name, content);
        for (MemoryBuffer* buffer : {&FlashBuffer, &EepromBuffer}) {
            SCOPED_TRACE(buffer == &FlashBuffer ? "Flash" : "EEPROM");
            const auto load = [&](HexDecoder form) {
                EXPECT_TRUE(SelectHexDecoder(form));
                SetUp();
                // Bytes the file does not supply keep what was there.
                for (std::int32_t i = 0; i < buffer->capacity; ++i)
                    buffer->bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
                FakeMainView view;
                ImageFiles files(view, view, view);
                LoadOutcome outcome;
                outcome.length = files.LoadImageFile(name, *buffer);
                outcome.messages = view.messages;
                outcome.indicator = view.indicatorFill;
                outcome.events = view.processEventsCalls;
                outcome.bytes.assign(buffer->bytes, buffer->bytes + buffer->capacity);
                for (int column = 1; column <= 16; ++column)
                    outcome.firstRow.push_back(buffer->grid->Cell(column, 1));
                return outcome;
            };
            const LoadOutcome exact = load(HexDecoder::Exact);
            const LoadOutcome fast = load(HexDecoder::Avx2);
            EXPECT_EQ(fast.length, exact.length);
            EXPECT_EQ(fast.messages, exact.messages);
            EXPECT_EQ(fast.indicator, exact.indicator);
            EXPECT_EQ(fast.events, exact.events);
            EXPECT_EQ(fast.firstRow, exact.firstRow);
            ASSERT_TRUE(fast.bytes == exact.bytes);
        }
    }
}

TEST_F(HexDecodeTest, AShortLineIsReportedOrPassedOverAndNothingOfItStored)
{
    TempFolder folder;
    TempFolder::Write("short-line.hex", Fixture("short-line.hex"));
    TempFolder::Write("short-line-even.hex", Fixture("short-line-even.hex"));
    for (HexDecoder form : {HexDecoder::Exact, HexDecoder::Avx2}) {
        if (!SelectHexDecoder(form))
            continue;
        SCOPED_TRACE(form == HexDecoder::Avx2 ? "AVX2" : "exact");
        SetUp();
        {
            // Odd length, so a record of the wrong length: an error before any byte.
            FakeMainView view;
            ImageFiles files(view, view, view);
            EXPECT_EQ(files.LoadImageFile("short-line.hex", FlashBuffer), 1);
            EXPECT_EQ(view.messages, std::vector<std::string>{"Error in hex-file!"});
            EXPECT_EQ(FlashBuffer.bytes[0], 0xFF);
            EXPECT_EQ(std::count(FlashBuffer.bytes + 1, FlashBuffer.bytes + 0x40, 0), 0x3F);
        }
        SetUp();
        {
            // Even length: passed over without a word; the record after it loads.
            FakeMainView view;
            ImageFiles files(view, view, view);
            EXPECT_EQ(files.LoadImageFile("short-line-even.hex", FlashBuffer), 0x50);
            EXPECT_TRUE(view.messages.empty());
            EXPECT_EQ(std::count(FlashBuffer.bytes, FlashBuffer.bytes + 0x40, 0), 0x40);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(FlashBuffer.bytes[0x40 + i], i);
        }
    }
}

}  // namespace
}  // namespace velmora::testing
