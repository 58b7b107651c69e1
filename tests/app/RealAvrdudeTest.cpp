// Velmora with today's avrdude as a user sets it up on Linux: the program
// folder holds avrdude.conf from /etc and avrdude.exe as a link to the
// installed tool. No programmer is attached, so every chip run must fail
// visibly instead of being taken for a success.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/MainWindowLogic.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::ProgramFolder;

constexpr const char* kTool = "/usr/bin/avrdude";
constexpr const char* kConf = "/etc/avrdude.conf";

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RealAvrdudeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kTool) || !std::filesystem::exists(kConf))
            GTEST_SKIP() << "Debian's avrdude is not installed";
        ResetSelections();
        folder = std::make_unique<ProgramFolder>(ReadWhole(kConf), /*withTool=*/false);
        std::filesystem::create_symlink(kTool, folder->Path() / "avrdude.exe");
        // The tool ends by itself (no programmer is attached): wait for that,
        // not for a number of passes.
        view.pauseUntil = [this] { return !launcher.Running(); };
        form = std::make_unique<MainWindowLogic>(view, view, view, view, launcher);
        ASSERT_TRUE(form->FormCreate(folder->WithSeparator() + "velmora", flashGrid, eepromGrid));
    }

    int ItemIndexOf(const std::string& id) const
    {
        const auto& items = view.combos.at(Combo::McuType).items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (CutAtFirstBlank(items[i]) == id)
                return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<ProgramFolder> folder;
    FakeMainView view;
    PosixToolLauncher launcher;
    GridModel flashGrid{65};
    GridModel eepromGrid{5};
    std::unique_ptr<MainWindowLogic> form;
};

TEST_F(RealAvrdudeTest, ListsTodaysCatalogAndFailsVisiblyWithoutAProgrammer)
{
    const auto& parts = view.combos[Combo::McuType].items;
    EXPECT_GT(parts.size(), 200u);
    for (const std::string& item : parts)
        ASSERT_NE(item.front(), ' ') << "an entry without id: " << item;
    const int m328p = ItemIndexOf("m328p");
    ASSERT_GE(m328p, 0);
    EXPECT_NE(parts[static_cast<std::size_t>(m328p)].find(" 0x1e950f"), std::string::npos);

    view.combos[Combo::PgmType].index = -1;
    view.combos[Combo::PgmType].text = "usbasp";
    form->ComboBox_PgmTypeChange();
    view.combos[Combo::Port].text = "usb";
    form->ComboBox_PortChange();
    view.combos[Combo::McuType].index = m328p;
    form->ComboBox_McuTypeChange();

    view.radios[Radio::ReadFlash] = 1;
    form->Button_RdFlashClick();
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(), "AvrDude operation has failed!");
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Gray) << view.LogText();

    // A programmer id the tool does not know.
    view.combos[Combo::PgmType].text = "nosuchprogrammer";
    form->ComboBox_PgmTypeChange();
    view.messages.clear();
    form->Button_AutoDetectClick();
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(), "AvrDude operation has failed!");
    EXPECT_EQ(view.indicatorFill, IndicatorColour::Gray) << view.LogText();
}

}  // namespace
}  // namespace velmora
