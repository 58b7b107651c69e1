#include "ui/ChipHistoryMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <QMenu>
#include <QTreeWidget>

#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "ui/HexGridModel.h"
#include "ui/HexGridView.h"
#include "ui/Unit1.h"

namespace {

using velmora::ChipHistory;
using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

// 2026-12-22 10:15:03 UTC, one minute on at every call.
class MinuteClock : public velmora::Clock {
public:
    std::chrono::system_clock::time_point Now() override
    {
        return std::chrono::system_clock::from_time_t(1797934503) + std::chrono::minutes(calls++);
    }
    int calls = 0;
};

class ChipHistoryMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        velmora::ResetSelections();
        form = std::make_unique<TFormMain>(dialogs, dialogs, launcher);
        ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
        // Two images and the fuse bytes, kept as the runs of the program keep them.
        ChipHistory history{clock, form->Logic().History().Folder()};
        for (int i = 0; i < 300; ++i)
            flash.push_back(static_cast<std::uint8_t>(i * 3));
        for (int i = 0; i < 64; ++i)
            eeprom.push_back(static_cast<std::uint8_t>(0xA0 + i % 16));
        ASSERT_TRUE(history.RecordImage("m8", "flash", false, flash.data(), 300));
        ASSERT_TRUE(history.RecordBytes("m8", false, "lock: 0xff\n", 1));
        ASSERT_TRUE(history.RecordImage("m328p", "eeprom", true, eeprom.data(), 64));
    }
    void TearDown() override
    {
        form.reset();
        velmora::ResetSelections();
        unsetenv("TZ");
        tzset();
    }

    ChipHistoryMenu* MenuOf(HexGridView* grid) { return grid->findChild<ChipHistoryMenu*>(); }

    ProgramFolder folder;
    FakeMainView dialogs;
    ScriptedToolLauncher launcher;
    std::unique_ptr<TFormMain> form;
    MinuteClock clock;
    std::vector<std::uint8_t> flash, eeprom;
};

TEST_F(ChipHistoryMenuTest, BothGridsOfferTheHistoryOnARightClick)
{
    for (HexGridView* grid : {form->StringGrid_FLASH, form->StringGrid_EEPROM}) {
        ChipHistoryMenu* menu = MenuOf(grid);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(grid->contextMenuPolicy(), Qt::CustomContextMenu);
        std::unique_ptr<QMenu> shown(menu->BuildMenu(grid));
        ASSERT_EQ(shown->actions().size(), 2);
        EXPECT_EQ(shown->actions()[0]->text(), QString::fromLatin1(ChipHistoryMenu::kLoadText));
        EXPECT_EQ(shown->actions()[1]->text(), QString::fromLatin1(ChipHistoryMenu::kOpenText));
        EXPECT_TRUE(shown->actions()[0]->isEnabled());
    }
}

TEST_F(ChipHistoryMenuTest, TheListShowsTheImagesNewestFirstAndLoadsTheChosenOneIntoThatGrid)
{
    ChipHistoryMenu* menu = MenuOf(form->StringGrid_EEPROM);
    std::vector<QStringList> rows;
    menu->showDialog = [&](ChipHistoryDialog& dialog) {
        QTreeWidget* list = dialog.List();
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < list->columnCount(); ++c)
                texts << list->topLevelItem(r)->text(c);
            rows.push_back(texts);
        }
        list->setCurrentItem(list->topLevelItem(1));  // the Flash image
        return true;
    };
    std::unique_ptr<QMenu> shown(menu->BuildMenu(form->StringGrid_EEPROM));
    shown->actions()[0]->trigger();

    ASSERT_EQ(rows.size(), 2u);  // the fuse bytes are no image
    EXPECT_EQ(rows[0].join(QLatin1Char('|')), QStringLiteral("2026-12-22 10:17:03|m328p|eeprom|written|64 bytes"));
    EXPECT_EQ(rows[1].join(QLatin1Char('|')), QStringLiteral("2026-12-22 10:15:03|m8|flash|read|300 bytes"));

    // Loaded into the EEPROM grid, where the right-click was.
    ASSERT_EQ(velmora::EepromBuffer.loadedLength, 300);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), velmora::EepromBuffer.bytes));
    EXPECT_EQ(form->IndicatorFill(), velmora::IndicatorColour::Lime);
    HexGridModel* model = form->StringGrid_EEPROM->GridModel();
    EXPECT_EQ(model->rowCount(), 19);
    EXPECT_EQ(model->index(18, 11).data().toString(), QStringLiteral("81"));  // byte 299: 897 & 0xFF
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 0);
}

TEST_F(ChipHistoryMenuTest, CancelLoadsNothingAndTheFolderOpens)
{
    ChipHistoryMenu* menu = MenuOf(form->StringGrid_FLASH);
    menu->showDialog = [](ChipHistoryDialog&) { return false; };
    menu->LoadFromHistory();
    EXPECT_EQ(velmora::FlashBuffer.loadedLength, 0);

    std::filesystem::remove_all(form->Logic().History().Folder());
    QString opened;
    menu->openFolder = [&](const QString& path) { opened = path; };
    menu->OpenFolder();
    EXPECT_EQ(opened.toStdString(), (folder.Path() / "history").string());
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "history"));
}

}  // namespace
