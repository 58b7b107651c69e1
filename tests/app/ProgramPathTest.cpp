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

// The folder an installed Velmora runs from, as the launcher makes it:
// "velmora" in $XDG_DATA_HOME when that is an absolute path, else in
// ~/.local/share.
TEST(ProgramPath, ThePerUserFolderOfAnInstalledVelmoraIsKnown)
{
    struct Row {
        const char* folder;
        const char* xdgDataHome;
        const char* home;
        bool perUser;
    };
    const Row rows[] = {
        {"/home/ann/.local/share/velmora/", nullptr, "/home/ann", true},
        {"/home/ann/.local/share/velmora", nullptr, "/home/ann/", true},
        {"/home/ann/.local/share/velmora/", "", "/home/ann", true},           // empty: the default
        {"/home/ann/.local/share/velmora/", "data", "/home/ann", true},       // relative: the default
        {"/srv/ann/velmora/", "/srv/ann", "/home/ann", true},
        {"/home/ann/.local/share/velmora/", "/srv/ann", "/home/ann", false},  // XDG_DATA_HOME wins
        {"/opt/velmora/", nullptr, "/home/ann", false},                      // a folder of the user's choice
        {"/home/ann/velmora/", nullptr, "/home/ann", false},
        {"/home/ann/.local/share/velmora/", nullptr, nullptr, false},        // no home: no default either
        {"", nullptr, "/home/ann", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsPerUserProgramFolder(row.folder, row.xdgDataHome, row.home), row.perUser)
            << row.folder << " " << (row.xdgDataHome ? row.xdgDataHome : "(unset)");
}

}  // namespace
}  // namespace velmora
