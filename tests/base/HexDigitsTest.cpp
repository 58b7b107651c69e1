#include "base/HexDigits.h"

#include <gtest/gtest.h>

#include <string_view>

namespace velmora {
namespace {

// The digits, written out rather than derived, and every other byte value.
int ExpectedValue(int c)
{
    constexpr std::string_view kLower = "0123456789abcdef";
    constexpr std::string_view kUpper = "0123456789ABCDEF";
    for (int d = 0; d < 16; ++d) {
        if (kLower[static_cast<std::size_t>(d)] == c || kUpper[static_cast<std::size_t>(d)] == c)
            return d;
    }
    return -1;
}

TEST(HexDigitsTest, EveryByteValueInEachForm)
{
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char character = static_cast<char>(c);
        const int expected = ExpectedValue(c);
        EXPECT_EQ(HexDigitValue(character), expected);
        EXPECT_EQ(kHexDigitValues[static_cast<std::size_t>(c)], expected);
        EXPECT_EQ(DigitValue(character, 16), expected);
        EXPECT_EQ(DigitValue(character, 10), expected < 10 ? expected : -1);
    }
}

TEST(HexDigitsTest, APairIsOneByteOrNegative)
{
    struct Row {
        std::string_view pair;
        int value;  // -1: any negative value
    };
    const Row rows[] = {
        {"00", 0x00}, {"09", 0x09}, {"A5", 0xA5}, {"a5", 0xA5}, {"fF", 0xFF}, {"7e", 0x7E},
        {"g0", -1},   {"0g", -1},   {" 1", -1},   {"1 ", -1},   {"\xff" "0", -1}, {"0\xff", -1},
        {"::", -1},   {std::string_view("\0" "0", 2), -1},
    };
    for (const Row& row : rows) {
        const int value = HexPairValue(reinterpret_cast<const unsigned char*>(row.pair.data()));
        if (row.value < 0)
            EXPECT_LT(value, 0) << row.pair;
        else
            EXPECT_EQ(value, row.value) << row.pair;
    }
}

}  // namespace
}  // namespace velmora
