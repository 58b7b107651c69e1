#include "ui/ChipHistoryMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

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

// Each grid lists only the images of its own memory, newest first, and the
// chosen one loads into that grid; the other buffer stays as it was.
TEST_F(ChipHistoryMenuTest, EachGridListsItsOwnMemoryNewestFirstAndLoadsTheChosenImage)
{
    ChipHistory history{clock, form->Logic().History().Folder()};
    std::vector<std::uint8_t> newer(40, 0x5A);
    ASSERT_TRUE(history.RecordImage("m328p", "flash", true, newer.data(), 40));  // 10:18:03

    struct Case {
        HexGridView* grid;
        velmora::MemoryBuffer* buffer;
        velmora::MemoryBuffer* other;
        std::vector<QString> rows;
        int chosen;
        const std::vector<std::uint8_t>* expected;
    };
    const std::vector<Case> cases = {
        {form->StringGrid_FLASH, &velmora::FlashBuffer, &velmora::EepromBuffer,
         {QStringLiteral("2026-12-22 10:18:03|m328p|flash|written|40 bytes"),
          QStringLiteral("2026-12-22 10:15:03|m8|flash|read|300 bytes")},
         1, &flash},
        {form->StringGrid_EEPROM, &velmora::EepromBuffer, &velmora::FlashBuffer,
         {QStringLiteral("2026-12-22 10:17:03|m328p|eeprom|written|64 bytes")}, 0, &eeprom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid->objectName().toStdString());
        c.buffer->loadedLength = 0;
        c.other->loadedLength = 0;
        ChipHistoryMenu* menu = MenuOf(c.grid);
        std::vector<QString> rows;
        menu->showDialog = [&](ChipHistoryDialog& dialog) {
            QTreeWidget* list = dialog.List();
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QStringList texts;
                for (int col = 0; col < list->columnCount(); ++col)
                    texts << list->topLevelItem(r)->text(col);
                rows.push_back(texts.join(QLatin1Char('|')));
            }
            list->setCurrentItem(list->topLevelItem(c.chosen));
            return true;
        };
        std::unique_ptr<QMenu> shown(menu->BuildMenu(c.grid));
        shown->actions()[0]->trigger();

        EXPECT_EQ(rows, c.rows);  // the fuse bytes are no image, the other memory's images are not offered
        ASSERT_EQ(c.buffer->loadedLength, static_cast<std::int32_t>(c.expected->size()));
        EXPECT_TRUE(std::equal(c.expected->begin(), c.expected->end(), c.buffer->bytes));
        EXPECT_EQ(form->IndicatorFill(), velmora::IndicatorColour::Lime);
        EXPECT_EQ(c.other->loadedLength, 0);
    }
    // The grid shows what was loaded: 300 bytes are 19 rows, byte 299 is 897 & 0xFF.
    HexGridModel* model = form->StringGrid_FLASH->GridModel();
    EXPECT_EQ(model->rowCount(), 19);
    EXPECT_EQ(model->index(18, 11).data().toString(), QStringLiteral("81"));
}

// An entry of the other memory, handed to the logic directly, loads nothing.
TEST_F(ChipHistoryMenuTest, AnImageOfTheOtherMemoryIsNotLoaded)
{
    const std::vector<ChipHistory::Entry> flashImages = form->Logic().HistoryEntriesFor(velmora::FlashBuffer);
    ASSERT_EQ(flashImages.size(), 1u);
    form->Logic().LoadFromChipHistory(velmora::EepromBuffer, flashImages[0]);
    EXPECT_EQ(velmora::EepromBuffer.loadedLength, 0);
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

// The desktop's opener gets the history only when it is a folder: a file
// or a script in its place (or a link to one) it would open or run.
TEST_F(ChipHistoryMenuTest, OnlyAFolderGoesToTheDesktop)
{
    ChipHistoryMenu* menu = MenuOf(form->StringGrid_FLASH);
    const std::filesystem::path history = folder.Path() / "history";
    folder.WriteFile("script.sh", "#!/bin/sh\necho run\n");
    std::filesystem::create_directory(folder.Path() / "elsewhere");
    struct Row {
        const char* label;
        std::function<void()> prepare;
        bool opened;
    };
    const Row rows[] = {
        {"a link to a script", [&] { std::filesystem::create_symlink(folder.Path() / "script.sh", history); }, false},
        {"a file", [&] { folder.WriteFile("history", "mine"); }, false},
        {"a link to a folder", [&] { std::filesystem::create_symlink(folder.Path() / "elsewhere", history); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::filesystem::remove_all(history);
        row.prepare();
        dialogs.messages.clear();
        QString opened;
        menu->openFolder = [&](const QString& path) { opened = path; };
        menu->OpenFolder();
        EXPECT_EQ(!opened.isEmpty(), row.opened);
        EXPECT_EQ(dialogs.messages.size(), row.opened ? 0u : 1u);
        if (!row.opened) {
            EXPECT_NE(dialogs.messages[0].find("is not a folder"), std::string::npos) << dialogs.messages[0];
        }
    }
}

}  // namespace
