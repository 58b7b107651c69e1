#include "buffers/IntelHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "buffers/HexDecode.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/HexRecords.h"

namespace velmora::testing {
namespace {

const char* FormName(HexDecoder form) { return form == HexDecoder::Avx2 ? "AVX2" : "exact"; }

std::vector<std::uint8_t> Counting(std::size_t count, int start)
{
    std::vector<std::uint8_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<std::uint8_t>(start + static_cast<int>(i) * 7);
    return data;
}

struct Read {
    HexStatus status;
    std::int64_t length;
    int events;
    std::vector<std::uint8_t> bytes;
};

// The text taken in two pieces, the first one size `cut`, as a reader that
// reads in chunks gives it: what the first piece leaves comes again.
Read TakeInTwo(const std::string& text, std::size_t cut, std::int64_t capacity, ImageMemory memory)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(capacity), 0xEE);
    FakeMainView view;
    IntelHexReader reader(bytes.data(), capacity, memory, view);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t first = reader.Take(data, cut, false);
    EXPECT_LE(first, cut);
    reader.Take(data + first, text.size() - first, true);
    return {reader.Status(), reader.Length(), view.processEventsCalls, bytes};
}

class IntelHexTest : public ::testing::Test {
protected:
    void TearDown() override { SelectHexDecoder(best_); }

    HexDecoder best_ = SelectedHexDecoder();
};

TEST_F(IntelHexTest, TextTakenInPiecesReadsAsTextTakenWhole)
{
    // Runs of both usual lengths and both line ends, other records, a comment,
    // a blank line, an extended address, and a last line without its end;
    // then the same with a broken line at the end, and with a line too long.
    std::string good;
    for (int i = 0; i < 4; ++i)
        good += HexRecord(0x00, 0x100 + 16 * i, Counting(16, i), "\r\n");
    good += "# comment\n\n" + HexRecord(0x00, 0x200, Counting(5, 9), "\n");
    for (int i = 0; i < 3; ++i)
        good += HexRecord(0x00, 0x300 + 32 * i, Counting(32, i), "\n");
    good += HexRecord(0x02, 0, {0x00, 0x40}, "\r\n") + HexRecord(0x00, 0x10, Counting(3, 1));
    const std::pair<std::string, HexStatus> texts[] = {
        {good, HexStatus::Ok},
        {good + "\n" + HexRecord(0x00, 0x20, Counting(16, 2)).substr(0, 21) + "\n", HexStatus::BadRecord},
        {good + "\n" + std::string(2000, '0') + "\n" + good, HexStatus::LineTooLong},
    };
    for (const HexDecoder form : {HexDecoder::Exact, HexDecoder::Avx2}) {
        if (!SelectHexDecoder(form))
            continue;
        for (const auto& [text, status] : texts) {
            const Read whole = TakeInTwo(text, text.size(), 0x500, ImageMemory::Flash);
            ASSERT_EQ(whole.status, status) << FormName(form);
            ASSERT_EQ(whole.length, 0x413) << FormName(form);
            for (std::size_t cut = 0; cut < text.size(); ++cut) {
                SCOPED_TRACE(std::string(FormName(form)) + ", cut at " + std::to_string(cut));
                const Read pieces = TakeInTwo(text, cut, 0x500, ImageMemory::Flash);
                EXPECT_EQ(pieces.status, whole.status);
                EXPECT_EQ(pieces.length, whole.length);
                EXPECT_EQ(pieces.events, whole.events);
                ASSERT_TRUE(pieces.bytes == whole.bytes);
            }
        }
    }
}

TEST_F(IntelHexTest, EachWayAReadEndsHasItsStatus)
{
    const std::string first = HexRecord(0x00, 0, {1, 2, 3}, "\r\n");
    std::string badPair = HexRecord(0x00, 0x10, {4, 5, 6});
    badPair[11] = 'x';
    struct Row {
        const char* what;
        std::string text;
        ImageMemory memory;
        HexStatus status;
        std::int64_t length;
    };
    const Row rows[] = {
        {"good", first + HexRecord(0x01, 0, {}, "\r\n"), ImageMemory::Flash, HexStatus::Ok, 3},
        {"bad pair", first + badPair + "\r\n", ImageMemory::Flash, HexStatus::BadRecord, 0x11},
        {"wrong checksum", first + ":03001000040506DF\r\n", ImageMemory::Flash, HexStatus::BadRecord, 0x13},
        {"count does not fit", first + HexLine({0x04, 0x00, 0x10, 0x00, 4, 5, 6}, "\n"), ImageMemory::Flash,
         HexStatus::BadRecord, 3},
        {"past the image", first + HexRecord(0x00, 0x3FFE, {4, 5, 6}, "\n"), ImageMemory::Flash,
         HexStatus::OutsideImage, 0x4000},
        {"a line of 2000", first + std::string(2000, ';') + "\n", ImageMemory::Flash, HexStatus::LineTooLong, 3},
        {"a last line of 2000", first + std::string(2000, ';'), ImageMemory::Flash, HexStatus::LineTooLong, 3},
        {"a last line of 1999", first + std::string(1999, ';'), ImageMemory::Flash, HexStatus::Ok, 3},
        // avr-objcopy's EEPROM section: from 0 in an EEPROM image only.
        {"EEPROM section in EEPROM", HexRecord(0x04, 0, {0x00, 0x81}, "\n") + first, ImageMemory::Eeprom,
         HexStatus::Ok, 3},
        {"EEPROM section in Flash", HexRecord(0x04, 0, {0x00, 0x81}, "\n") + first, ImageMemory::Flash,
         HexStatus::OutsideImage, 0},
    };
    for (const HexDecoder form : {HexDecoder::Exact, HexDecoder::Avx2}) {
        if (!SelectHexDecoder(form))
            continue;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(FormName(form)) + ", " + row.what);
            std::vector<std::uint8_t> bytes(0x4000, 0xEE);
            FakeMainView view;
            IntelHexReader reader(bytes.data(), 0x4000, row.memory, view);
            const auto* data = reinterpret_cast<const unsigned char*>(row.text.data());
            reader.Take(data, row.text.size(), true);
            EXPECT_EQ(reader.Status(), row.status);
            EXPECT_EQ(reader.Length(), row.length);
            EXPECT_EQ(bytes[2], row.length >= 3 ? 3 : 0xEE);
            // Nothing more is taken after an error.
            if (row.status != HexStatus::Ok) {
                EXPECT_EQ(reader.Take(data, row.text.size(), true), 0u);
            }
        }
    }
}

TEST_F(IntelHexTest, TheWriterGivesTheSameLinesInAnyRoom)
{
    // Past 64 KiB, with a short last record.
    std::mt19937 random(3);
    std::vector<std::uint8_t> image(0x10000 + 0x41);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(random());
    std::string expected;
    for (std::size_t address = 0; address < image.size(); address += 32) {
        if (address == 0x10000)
            expected += HexRecord(0x04, 0, {0x00, 0x01}, "\r\n");
        const std::size_t count = std::min<std::size_t>(32, image.size() - address);
        expected += HexRecord(0x00, static_cast<int>(address & 0xFFFF),
                              std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(address),
                                                        image.begin() + static_cast<std::ptrdiff_t>(address + count)),
                              "\r\n");
    }
    expected += ":00000001FF\r\n";
    const std::size_t records = (image.size() + 31) / 32;
    for (const HexDecoder form : {HexDecoder::Exact, HexDecoder::Avx2}) {
        if (!SelectHexDecoder(form))
            continue;
        for (const std::size_t room : {IntelHexWriter::kMinRoom, IntelHexWriter::kMinRoom + 93, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(FormName(form)) + ", room " + std::to_string(room));
            FakeMainView view;
            IntelHexWriter writer(image.data(), static_cast<std::int64_t>(image.size()), view);
            std::string text;
            std::string chunk(room, '#');
            while (const std::size_t size = writer.Next(chunk.data(), room)) {
                ASSERT_LE(size, room);
                text.append(chunk, 0, size);
            }
            EXPECT_EQ(text, expected);
            EXPECT_EQ(view.processEventsCalls, static_cast<int>((records + kHexEventLines - 1) / kHexEventLines));
            EXPECT_EQ(writer.Next(chunk.data(), room), 0u);
        }
    }
}

}  // namespace
}  // namespace velmora::testing
