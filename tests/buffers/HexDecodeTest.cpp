#include "buffers/HexDecode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "buffers/ImageFiles.h"
#include "tests/buffers/BufferFixture.h"
#include "tests/support/FakeMainView.h"

namespace velmora::testing {
namespace {

std::vector<HexDecoder> AvailableDecoders()
{
    const HexDecoder best = SelectedHexDecoder();
    std::vector<HexDecoder> decoders;
    for (HexDecoder d : {HexDecoder::Plain, HexDecoder::Sse2, HexDecoder::Avx2}) {
        if (SelectHexDecoder(d))
            decoders.push_back(d);
    }
    SelectHexDecoder(best);
    return decoders;
}

const char* Name(HexDecoder d)
{
    return d == HexDecoder::Plain ? "plain" : d == HexDecoder::Sse2 ? "SSE2" : "AVX2";
}

std::string HexText(const std::vector<std::uint8_t>& bytes, std::mt19937& random)
{
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        const char* digits = random() % 2 ? upper : lower;
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Every form of the decoder is run by every test, and put back afterwards.
class HexDecodeTest : public BufferTest {
protected:
    void TearDown() override
    {
        SelectHexDecoder(best_);
        BufferTest::TearDown();
    }

    HexDecoder best_ = SelectedHexDecoder();
};

TEST_F(HexDecodeTest, DecodesEveryLengthAndStopsAtABadPair)
{
    // Characters just outside the digit and letter ranges, and ones that only
    // look like digits after masking.
    const unsigned char bad[] = {'/', ':', '@', 'G', '`', 'g', ' ', '\r', '\n', 0x00, 0x80, 0xB0, 0xC1, 0xE6, 0xFF};
    std::mt19937 random(7);
    for (HexDecoder decoder : AvailableDecoders()) {
        ASSERT_TRUE(SelectHexDecoder(decoder));
        SCOPED_TRACE(Name(decoder));
        for (int count : {0, 1, 7, 15, 16, 17, 31, 32, 33, 37, 48, 100, 255}) {
            SCOPED_TRACE(count);
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
            int sum = 0;
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(random());
                sum += b;
            }
            const std::string text = HexText(bytes, random);
            std::vector<std::uint8_t> out(static_cast<std::size_t>(count) + 1, 0xEE);
            EXPECT_EQ(DecodeHexPairs(reinterpret_cast<const unsigned char*>(text.data()), count, out.data()), sum);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
            EXPECT_EQ(out.back(), 0xEE) << "nothing past the pairs";

            for (int trial = 0; trial < 8 && count > 0; ++trial) {
                std::string broken = text;
                const std::size_t at = random() % broken.size();
                broken[at] = static_cast<char>(bad[random() % sizeof bad]);
                std::fill(out.begin(), out.end(), 0xEE);
                EXPECT_EQ(DecodeHexPairs(reinterpret_cast<const unsigned char*>(broken.data()), count, out.data()), -1)
                    << "bad character at " << at;
                // Only good bytes before the bad pair, each in its place.
                for (std::size_t i = 0; i < out.size(); ++i) {
                    if (i < at / 2)
                        EXPECT_TRUE(out[i] == 0xEE || out[i] == bytes[i]) << i;
                    else
                        EXPECT_EQ(out[i], 0xEE) << i;
                }
            }
        }
    }
}

TEST_F(HexDecodeTest, RunsOfUsualRecordsStopAtTheFirstOtherLine)
{
    // Four 32-byte records, one of them with LF only, then a short record.
    const std::string text =
        ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\r\n"
        ":20002000202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3FD0\n"
        ":20004000404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5FB0\r\n"
        ":20006000606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F90\r\n"
        ":03000000010203F7\r\n";
    for (HexDecoder decoder : AvailableDecoders()) {
        ASSERT_TRUE(SelectHexDecoder(decoder));
        SCOPED_TRACE(Name(decoder));
        std::vector<std::uint8_t> bytes(0x100, 0xEE);
        FakeMainView view;
        HexRun run{bytes.data(), 0x100, 0, 0};
        const auto* data = reinterpret_cast<const unsigned char*>(text.data());
        const HexRunResult result = TakeRecords32(data, text.size(), run, view);
        EXPECT_EQ(result.taken, 77u * 3 + 76);
        EXPECT_TRUE(result.eventsProcessed);
        EXPECT_EQ(view.processEventsCalls, 4) << "once for each line after the first";
        EXPECT_EQ(run.position, 0x80);
        for (int i = 0; i < 0x80; ++i)
            ASSERT_EQ(bytes[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(bytes[0x80], 0xEE);

        // The same run against a smaller array stops before the record that
        // does not fit; a run that reaches the end of its text has no line ahead.
        HexRun small{bytes.data(), 0x50, 0, 0};
        view = FakeMainView();
        EXPECT_EQ(TakeRecords32(data, text.size(), small, view).taken, 77u + 76);
        const HexRunResult whole = TakeRecords32(data, 77, small, view);
        EXPECT_EQ(whole.taken, 77u);
        EXPECT_FALSE(whole.eventsProcessed);
        // An incomplete line, a wrong checksum, a type other than 00: nothing taken.
        for (const std::string& line :
             {text.substr(0, 76), std::string(":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF1\r\n"),
              std::string(":20000004000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FEC\r\n")}) {
            EXPECT_EQ(TakeRecords32(reinterpret_cast<const unsigned char*>(line.data()), line.size(), run, view).taken, 0u)
                << line;
        }
    }
}

TEST_F(HexDecodeTest, EveryFormLoadsFilesAlike)
{
    std::mt19937 random(11);
    // Usual records with a few odd ones, lower case, other types and a line
    // that breaks the run, ending in an error.
    std::string file;
    const auto record = [&](int type, int address, const std::vector<std::uint8_t>& data) {
        unsigned sum = static_cast<unsigned>(data.size() + (address >> 8) + (address & 0xFF) + type);
        std::vector<std::uint8_t> all{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                      static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(type)};
        all.insert(all.end(), data.begin(), data.end());
        for (std::uint8_t b : data)
            sum += b;
        all.push_back(static_cast<std::uint8_t>(0u - sum));
        file += ":" + HexText(all, random) + (random() % 3 ? "\r\n" : "\n");
    };
    for (int segment = 0; segment < 3; ++segment) {
        if (segment > 0)
            record(0x04, 0, {0x00, static_cast<std::uint8_t>(segment)});
        for (int address = 0; address < 0x10000; address += 32) {
            std::vector<std::uint8_t> data(32);
            for (auto& b : data)
                b = static_cast<std::uint8_t>(random());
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

    std::vector<std::uint8_t> reference;
    std::int32_t referenceLength = 0;
    int referenceEvents = 0;
    for (HexDecoder decoder : AvailableDecoders()) {
        ASSERT_TRUE(SelectHexDecoder(decoder));
        SCOPED_TRACE(Name(decoder));
        SetUp();
        FakeMainView view;
        ImageFiles files(view, view, view);
        const std::int32_t length = files.LoadImageFile("mixed.hex", FlashBuffer);
        ASSERT_EQ(view.messages, std::vector<std::string>{"Error in hex-file!"});
        EXPECT_EQ(FlashBuffer.bytes[0x30010], 0x5A);
        const std::vector<std::uint8_t> bytes(FlashBuffer.bytes, FlashBuffer.bytes + kFlashCapacity);
        if (reference.empty()) {
            reference = bytes;
            referenceLength = length;
            referenceEvents = view.processEventsCalls;
            EXPECT_EQ(length, 0x30040);
            continue;
        }
        EXPECT_EQ(length, referenceLength);
        EXPECT_EQ(view.processEventsCalls, referenceEvents);
        EXPECT_TRUE(bytes == reference);
    }
}

}  // namespace
}  // namespace velmora::testing
