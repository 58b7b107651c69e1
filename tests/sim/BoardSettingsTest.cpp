#include "sim/BoardSettings.h"

#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"

namespace velmora::sim {
namespace {

TEST(BoardSettingsTest, DefaultsWithoutFileOrKeys)
{
    testing::ProgramFolder folder("#", false);
    std::vector<std::string> warnings;
    for (const BoardSettings& board :
         {LoadBoardSettings(folder.Path(), warnings), ParseBoardSettings("[board]\n", warnings)}) {
        EXPECT_EQ(board.chip, "m8");
        EXPECT_EQ(board.ports, (std::vector<std::string>{"com1", "lpt1", "usb"}));
        EXPECT_TRUE(board.responding);
        EXPECT_EQ(board.delayMs, 0);
        EXPECT_FALSE(board.hang);
        EXPECT_EQ(board.dialect, Dialect::Classic);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST(BoardSettingsTest, ReadsEveryKey)
{
    testing::ProgramFolder folder("#", false);
    folder.WriteSimSettings("[board]\r\nchip=t13\r\nports= com3 , usb,,\r\nresponding=no\r\n"
                            "delay=250\r\nhang=yes\r\ndialect=8.1\r\n");
    std::vector<std::string> warnings;
    const BoardSettings board = LoadBoardSettings(folder.Path(), warnings);
    EXPECT_EQ(board.chip, "t13");
    EXPECT_EQ(board.ports, (std::vector<std::string>{"com3", "usb"}));
    EXPECT_FALSE(board.responding);
    EXPECT_EQ(board.delayMs, 250);
    EXPECT_TRUE(board.hang);
    EXPECT_EQ(board.dialect, Dialect::V8_1);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(ParseBoardSettings("[board]\ndialect= 7.1 \n", warnings).dialect, Dialect::V7_1);
    EXPECT_EQ(ParseBoardSettings("[board]\ndialect=Classic\n", warnings).dialect, Dialect::Classic);
    EXPECT_TRUE(warnings.empty());
}

TEST(BoardSettingsTest, WarnsAboutValuesItCannotUse)
{
    std::vector<std::string> warnings;
    const BoardSettings board =
        ParseBoardSettings("[board]\nresponding=maybe\ndelay=-5\nhang=often\ndialect=8.0\n",
                           warnings);
    EXPECT_TRUE(board.responding);
    EXPECT_EQ(board.delayMs, 0);
    EXPECT_FALSE(board.hang);
    EXPECT_EQ(board.dialect, Dialect::Classic);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0], "avrdude-sim: avrdude-sim.ini: responding=maybe is neither yes nor no; "
                           "using yes");
    EXPECT_NE(warnings[2].find("delay=-5 is not a number of milliseconds"), std::string::npos);
    EXPECT_EQ(warnings[3], "avrdude-sim: avrdude-sim.ini: dialect=8.0 is none of classic, 7.1, 8.1; "
                           "using classic");
}

TEST(BoardSettingsTest, PortsOpenWhateverTheirCase)
{
    BoardSettings board;
    EXPECT_TRUE(PortOpens(board, "COM1"));
    EXPECT_TRUE(PortOpens(board, "usb"));
    EXPECT_FALSE(PortOpens(board, "com2"));
    EXPECT_FALSE(PortOpens(board, ""));
}

TEST(BoardSettingsTest, PauseEndsWhenTheFolderIsGone)
{
    EXPECT_TRUE(PauseOnBoard(0, std::filesystem::current_path()));
    // A folder that is not there ends even an endless pause at once.
    EXPECT_FALSE(PauseOnBoard(-1, std::filesystem::current_path() / "no-such-folder"));
}

}  // namespace
}  // namespace velmora::sim
