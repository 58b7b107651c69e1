#include "tool/TextFile.h"

#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"

namespace velmora {
namespace {

TEST(LoadTextFile, EndsEveryLineWithALineBreak)
{
    testing::ProgramFolder folder;
    const std::pair<std::string, std::string> rows[] = {
        {"0x1e,0x93,0x7\n", "0x1e,0x93,0x7\n"},
        {"0x1e,0x93,0x7", "0x1e,0x93,0x7\n"},
        {"0xa9\r\n0xb1\r\n", "0xa9\n0xb1\n"},
        {"a\n\nb", "a\n\nb\n"},
        {"", ""},
    };
    for (const auto& [content, expected] : rows) {
        folder.WriteFile("velmora1.tmp", content);
        EXPECT_EQ(LoadTextFile("velmora1.tmp"), expected);
    }
}

TEST(LoadTextFile, GivesNothingForAFileThatCannotBeOpened)
{
    testing::ProgramFolder folder;
    EXPECT_EQ(LoadTextFile("velmora2.tmp"), std::nullopt);
    EXPECT_EQ(LoadTextFile("."), std::nullopt);
    EXPECT_EQ(CannotOpenFileMessage("velmora2.tmp"), "Cannot open file \"velmora2.tmp\".");
}

}  // namespace
}  // namespace velmora
