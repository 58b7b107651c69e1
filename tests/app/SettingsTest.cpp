#include "app/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/ProgramFolder.h"

namespace velmora {
namespace {

using testing::ProgramFolder;

TEST(SettingsFile, IntegersParseLikeTheOriginalReader)
{
    struct Row {
        const char* text;
        bool ok;
        int value;
    };
    const Row rows[] = {
        {"57", true, 57},       {"-1", true, -1},        {"+3", true, 3},
        {"0x1F", true, 31},     {"$10", true, 16},       {"", false, 0},
        {"12abc", false, 0},    {"abc", false, 0},       {"-", false, 0},
        {"0x", false, 0},       {"99999999999", false, 0}, {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1}, {"1 2", false, 0},
    };
    for (const Row& row : rows) {
        int value = 0;
        EXPECT_EQ(ParseSettingsInteger(row.text, value), row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

TEST(SettingsFile, MissingFileAndGarbageGiveDefaults)
{
    ProgramFolder folder;
    SettingsFile missing(folder.WithSeparator() + "none.ini");
    EXPECT_EQ(missing.ReadInteger("Common", "FormHeight", 480), 480);
    EXPECT_EQ(missing.ReadString("Settings", "portname", "com1"), "com1");

    std::string garbage = "[Common]\nFormHeight=tall\nFormVertPosition=\n[Settings]\nport=1e3\n";
    garbage += std::string(5000, 'x') + "\n";
    garbage += std::string("\x01\x02\xff\xfe=\x80\n", 7);
    folder.WriteFile("garbage.ini", garbage);
    SettingsFile settings(folder.WithSeparator() + "garbage.ini");
    EXPECT_EQ(settings.ReadInteger("Common", "FormHeight", 480), 480);
    EXPECT_EQ(settings.ReadInteger("Common", "FormVertPosition", 0), 0);
    EXPECT_EQ(settings.ReadInteger("Settings", "port", 0), 0);
}

TEST(SettingsFile, TextsReadBackExactly)
{
    ProgramFolder folder;
    const std::string path = folder.WithSeparator() + "velmora.ini";
    const std::string texts[] = {
        "a=b", "x;y", "1,2,3", "#not a comment", "  leading", "trailing  ", " both ",
        "\"quoted\"", "\"half", "", "C:\\avr\\flash.hex", "-B 57600 -F",
    };
    {
        SettingsFile settings(path);
        for (std::size_t i = 0; i < std::size(texts); ++i)
            ASSERT_TRUE(settings.WriteString("DataBuffer", "key" + std::to_string(i), texts[i]));
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", -7));
    }
    SettingsFile settings(path);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(settings.ReadString("DataBuffer", "key" + std::to_string(i), "?"), texts[i]) << texts[i];
    EXPECT_EQ(settings.ReadInteger("Common", "FormHeight", 0), -7);
}

TEST(SettingsFile, AWriteKeepsTheRestOfTheFile)
{
    ProgramFolder folder;
    folder.WriteFile("velmora.ini",
                     "; written by hand\n[Common]\nFormHeight=600\n\n[Mine]\n# my note\nColour=blue\n");
    {
        SettingsFile settings(folder.WithSeparator() + "velmora.ini");
        ASSERT_TRUE(settings.WriteInteger("Common", "FormHeight", 500));
    }
    std::string text = folder.ReadFile("velmora.ini");
    EXPECT_NE(text.find("; written by hand"), std::string::npos);
    EXPECT_NE(text.find("# my note"), std::string::npos);
    EXPECT_NE(text.find("Colour=blue"), std::string::npos);
    EXPECT_NE(text.find("FormHeight=500"), std::string::npos);
    EXPECT_EQ(text.find("FormHeight=600"), std::string::npos);
}

TEST(SettingsFile, AnUnwritableFileReportsTheFailedWrite)
{
    ProgramFolder folder;
    // A folder in the file's place cannot be written, not even by root.
    std::filesystem::create_directory(folder.Path() / "velmora.ini");
    SettingsFile settings(folder.WithSeparator() + "velmora.ini");
    EXPECT_FALSE(settings.WriteInteger("Common", "FormHeight", 500));
}

TEST(SettingsFile, AFullDiskReportsTheFailedWrite)
{
    ProgramFolder folder;
    // /dev/full opens for writing, but every write fails as on a full disk.
    std::error_code error;
    std::filesystem::create_symlink("/dev/full", folder.Path() / "velmora.ini", error);
    if (error || !std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    SettingsFile settings(folder.WithSeparator() + "velmora.ini");
    EXPECT_FALSE(settings.WriteString("Settings", "portname", "com1"));
}

}  // namespace
}  // namespace velmora
