#include "tool/ProgressCaption.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ProgressCaption, CountsHalfASecondPerPass)
{
    const std::pair<std::uint8_t, const char*> rows[] = {
        {0, "0.0s ... "},   {1, "0.5s ... "},     {2, "1.0s ... "},     {3, "1.5s ... "},
        {20, "10.0s ... "}, {249, "124.5s ... "}, {250, "125.0s ... "}, {255, "127.5s ... "},
    };
    for (const auto& [pass, expected] : rows)
        EXPECT_EQ(ProgressCaption(pass), expected) << int(pass);
}

}  // namespace
}  // namespace velmora
