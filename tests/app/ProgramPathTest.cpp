#include "app/ProgramPath.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ProgramPath, SettingsFileLiesNextToTheExecutable)
{
    struct Row {
        const char* executable;
        const char* settings;
    };
    const Row rows[] = {
        {"/opt/velmora/velmora", "/opt/velmora/velmora.ini"},
        {"/opt/velmora/velmora.exe", "/opt/velmora/velmora.ini"},
        {"/opt/v.1/velmora", "/opt/v.1/velmora.ini"},   // a dot in a folder is no extension
        {"/opt/velmora/.velmora", "/opt/velmora/.velmora.ini"},
        {"velmora.bin", "velmora.ini"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SettingsPathFor(row.executable), row.settings) << row.executable;
}

TEST(ProgramPath, FolderEndsInASeparator)
{
    EXPECT_EQ(FolderOf("/opt/velmora/velmora"), "/opt/velmora/");
    EXPECT_EQ(FolderOf("velmora"), "./");
    EXPECT_EQ(ExecutablePath().empty(), false);
    EXPECT_EQ(ExecutablePath().find("app_test") != std::string::npos, true);
}

}  // namespace
}  // namespace velmora
