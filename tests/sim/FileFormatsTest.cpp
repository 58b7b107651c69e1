#include "sim/FileFormats.h"

#include <gtest/gtest.h>

namespace velmora::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FileFormatsTest, HexTextHasTwoDigitsPerByteAndALineFeed)
{
    EXPECT_EQ(HexTextOf({0xd9}), "0xd9\n");
    EXPECT_EQ(HexTextOf({0x1e, 0x93, 0x07}), "0x1e,0x93,0x07\n");
    EXPECT_EQ(HexTextOf({}), "\n");
}

TEST(FileFormatsTest, ByteListsTakeCNotationAndRefuseAnythingElse)
{
    const DecodedImage list = ParseByteList("0x1e, 0x93\r\n7,010 255", "immediate mode");
    ASSERT_TRUE(list.bytes) << list.error;
    EXPECT_EQ(*list.bytes, (Bytes{0x1e, 0x93, 7, 8, 255}));
    EXPECT_EQ(*ParseByteList("", "immediate mode").bytes, Bytes{});

    for (const char* bad : {"0x100", "-1", "0xzz", "12ab", "0x99999999999999999999"}) {
        const DecodedImage result = ParseByteList(bad, "immediate mode");
        EXPECT_FALSE(result.bytes) << bad;
        EXPECT_EQ(result.error, std::string("avrdude: invalid byte value (") + bad +
                                    ") specified in immediate mode\n");
    }
}

TEST(FileFormatsTest, IntelHexWritesRecordsOf32Bytes)
{
    EXPECT_EQ(IntelHexOf({}), ":00000001FF\n");
    EXPECT_EQ(IntelHexOf({0xd9}), ":01000000D926\n:00000001FF\n");
    Bytes image(33, 0x00);
    image[32] = 0x55;
    const std::string text = IntelHexOf(image);
    EXPECT_EQ(text, ":20000000" + std::string(64, '0') + "E0\n:01002000558A\n:00000001FF\n");
}

TEST(FileFormatsTest, IntelHexRoundTripsPast64KiB)
{
    Bytes image(0x10040, 0xFF);
    image[0] = 0x0C;
    image[0xFFFF] = 0x12;
    image[0x10000] = 0x34;
    image[0x1003F] = 0x56;
    const std::string text = IntelHexOf(image);
    EXPECT_NE(text.find(":020000040001F9\n"), std::string::npos);
    const DecodedImage back = ParseIntelHex(text, "big.hex", image.size());
    ASSERT_TRUE(back.bytes) << back.error;
    EXPECT_EQ(*back.bytes, image);
}

TEST(FileFormatsTest, IntelHexReaderFillsGapsAndStopsAtTheEndRecord)
{
    const DecodedImage image = ParseIntelHex(":0100040011EA\r\n\n:020000021234B6\n:00000001FF\n"
                                             ":01000000AA55\n",
                                             "gaps.hex", 16);
    ASSERT_TRUE(image.bytes) << image.error;
    EXPECT_EQ(*image.bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x11}));
    EXPECT_TRUE(LooksLikeIntelHex("  \n:00000001FF"));
    EXPECT_FALSE(LooksLikeIntelHex("\x0c\x94"));
    EXPECT_FALSE(LooksLikeIntelHex(""));
}

TEST(FileFormatsTest, IntelHexReaderNamesTheBadLine)
{
    const std::pair<std::string, std::string> rows[] = {
        {":0100000011EE\n:01000000D927\n", "ihex2b(): record checksum mismatch at line 2 of x.hex\n"},
        {"0100000011EE\n", "ihex2b(): invalid record at line 1 of x.hex\n"},
        {":0200000011EE\n", "ihex2b(): invalid record at line 1 of x.hex\n"},
        {":01000000G1EE\n", "ihex2b(): invalid record at line 1 of x.hex\n"},
        {":0100100011DE\n", "ihex2b(): address 0x0011 out of range at line 1 of x.hex\n"},
        {":020000040001F9\n:0100000011EE\n",
         "ihex2b(): address 0x10001 out of range at line 2 of x.hex\n"},
    };
    for (const auto& [text, message] : rows) {
        const DecodedImage image = ParseIntelHex(text, "x.hex", 16);
        EXPECT_FALSE(image.bytes) << text;
        EXPECT_EQ(image.error, message) << text;
    }
}

}  // namespace
}  // namespace velmora::sim
