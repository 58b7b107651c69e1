// The fuses of UPDI parts with real avrdudes: 7.3, built from its release
// source in this build folder, with its dryrun programmer (a chip in memory
// that starts as the factory left it in every run), and Debian's 7.1, which
// has neither dryrun nor config. Each is skipped, saying so, when absent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/MainWindowLogic.h"
#include "catalog/Selections.h"
#include "fuses/ConfigProbe.h"
#include "fuses/ModernFuseModel.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/FakeModernFuseDialog.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using testing::FakeMainView;
using testing::FakeModernFuseDialog;
using testing::ProgramFolder;
using testing::SetNamedSetting;

constexpr const char* kDebianTool = "/usr/bin/avrdude";
constexpr const char* kDebianConf = "/etc/avrdude.conf";

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program folder as the launcher makes one: avrdude.exe a link to the
// tool, avrdude.conf the tool's own file.
class WithAvrdude {
public:
    WithAvrdude(const std::string& tool, const std::string& conf)
        : folder_(ReadWhole(conf), /*withTool=*/false)
    {
        std::filesystem::create_symlink(tool, folder_.Path() / "avrdude.exe");
    }
    [[nodiscard]] const ProgramFolder& Folder() const { return folder_; }

private:
    ProgramFolder folder_;
};

class ModernFusesWith73Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string tool = VELMORA_AVRDUDE73;
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << "avrdude 7.3 is not built here (" << tool
                         << "): it is built from its release source in the normal build only";
        ResetSelections();
        avrdude = std::make_unique<WithAvrdude>(tool, tool + ".conf");
        // The tool ends by itself: each wait lasts until it has.
        view.pauseUntil = [this] { return !launcher.Running(); };
        form = std::make_unique<MainWindowLogic>(view, view, view, view, launcher);
        ASSERT_TRUE(form->FormCreate(avrdude->Folder().WithSeparator() + "velmora", flashGrid, eepromGrid));
        form->SetModernFuseDialog(&dialog);
        Choose(Combo::PgmType, "dryrun");
        view.combos[Combo::Port].index = -1;
        view.combos[Combo::Port].text = "usb";
        form->ComboBox_PortChange();
    }
    void TearDown() override
    {
        if (form)
            form->SetModernFuseDialog(nullptr);
        ResetSelections();
    }

    void Choose(Combo combo, const std::string& id)
    {
        const auto& items = view.combos.at(combo).items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (CutAtFirstBlank(items[i]) == id) {
                view.combos[combo].index = static_cast<int>(i);
                view.combos[combo].text = items[i];
            }
        }
        ASSERT_EQ(CutAtFirstBlank(view.combos[combo].text), id);
        if (combo == Combo::PgmType)
            form->ComboBox_PgmTypeChange();
        else
            form->ComboBox_McuTypeChange();
    }

    std::unique_ptr<WithAvrdude> avrdude;
    FakeMainView view;
    PosixToolLauncher launcher;
    GridModel flashGrid{65};
    GridModel eepromGrid{5};
    std::unique_ptr<MainWindowLogic> form;
    FakeModernFuseDialog dialog;
};

// The three families, each read, shown with avrdude 7.3's own names, its BOD
// level changed, written, and read again (dryrun forgets the write: the
// read again shows the factory value, and says so).
TEST_F(ModernFusesWith73Test, ReadNamedChangeWriteAndReadAgain)
{
    struct Row {
        const char* part;
        const char* level2;  // what value 2 of bodlevel is
        std::uint32_t lock;
    };
    for (const Row& row : {Row{"t1614", "brownout detection at 2.6 V", 0xC5},
                           Row{"m4809", "brownout detection at 2.6 V", 0xC5},
                           Row{"avr128da48", "brownout detection at 2.7 V", 0x5CC5C55C}}) {
        SCOPED_TRACE(row.part);
        Choose(Combo::McuType, row.part);
        dialog.shown.clear();
        dialog.notes.clear();
        dialog.edits = {[](ModernFuseModel& model) { return SetNamedSetting(model, "fuse1", "bodlevel", 2); }};
        view.answers = {true};
        view.questions.clear();
        view.messages.clear();

        form->Button_FusesLocksClick();

        ASSERT_EQ(dialog.shown.size(), 2u) << view.LogText();
        const ModernFuseModel& read = dialog.shown[0];
        EXPECT_TRUE(read.NamesFromTool());
        const ModernFuse& bodcfg = read.Fuses()[testing::FuseIndex(read, "fuse1")];
        EXPECT_EQ(bodcfg.memory.Caption(), "bodcfg (fuse1)");
        EXPECT_EQ(bodcfg.read, 0x00u);
        const ConfigSetting& level = bodcfg.settings[testing::SettingIndex(bodcfg, "bodlevel")];
        ASSERT_NE(level.Value(2), nullptr);
        EXPECT_EQ(level.Value(2)->description, row.level2);
        EXPECT_EQ(read.Lock()->read, row.lock);
        EXPECT_EQ(read.Lock()->Choice(), LockChoice::Unlocked);

        ASSERT_EQ(view.questions.size(), 1u);
        EXPECT_EQ(view.questions[0], "Write bodcfg to chip.\nbodcfg 0x00 -> 0x40\nAre you sure?");
        EXPECT_TRUE(view.messages.empty()) << view.LogText();
        EXPECT_EQ(dialog.notes[1], "Written and read again: bodcfg 0x00 (written 0x40).");
    }
}

// A four-byte lock key written whole, after the guard's warning, and taken
// by the real tool as it is.
TEST_F(ModernFusesWith73Test, TheLockKeyIsWrittenWhole)
{
    Choose(Combo::McuType, "avr128da48");
    dialog.edits = {[](ModernFuseModel& model) { return model.SetLock(LockChoice::Locked); }};
    view.answers = {true, true};
    // The memo of the write run, as it stands while the run is watched.
    std::string writeLog;
    view.onPause = [&](int) {
        if (view.LogText().find("Write lock to chip") != std::string::npos)
            writeLog = view.LogText();
    };
    form->Button_FusesLocksClick();
    ASSERT_EQ(view.questions.size(), 2u);
    EXPECT_THAT(view.questions[0], HasSubstr("lock 0x5cc5c55c -> 0xa33a3aa3: the chip is locked"));
    EXPECT_EQ(view.questions[1], "Write lock to chip.\nlock 0x5cc5c55c -> 0xa33a3aa3\nAre you sure?");
    EXPECT_THAT(writeLog, HasSubstr("-U lock:w:0xa3,0x3a,0x3a,0xa3:m"));
    EXPECT_THAT(writeLog, HasSubstr("4 bytes of lock verified"));
    EXPECT_TRUE(view.messages.empty());
    ASSERT_EQ(dialog.shown.size(), 2u);
}

// The probe itself: one run per tool and part, the part's names from 7.3,
// nothing from Debian's 7.1, which prints its usage text for -T.
TEST(ConfigProbeWithAvrdudeTest, NamesFrom73NoneFrom71)
{
    struct Row {
        std::string tool;
        std::string conf;
        bool names;
    };
    const std::string built = VELMORA_AVRDUDE73;
    int tried = 0;
    for (const Row& row : {Row{built, built + ".conf", true}, Row{kDebianTool, kDebianConf, false}}) {
        if (!std::filesystem::exists(row.tool))
            continue;
        SCOPED_TRACE(row.tool);
        ++tried;
        WithAvrdude avrdude(row.tool, row.conf);
        FakeMainView view;
        PosixToolLauncher launcher;
        view.pauseUntil = [&launcher] { return !launcher.Running(); };
        ConfigProbe probe(launcher, view);
        for (const char* part : {"t1614", "m4809", "avr128da48"}) {
            SCOPED_TRACE(part);
            const ConfigScript& script = probe.SettingsFor(part);
            EXPECT_EQ(!script.Empty(), row.names);
            if (row.names) {
                ASSERT_NE(script.Find({"bodcfg"}), nullptr);
                EXPECT_FALSE(script.Find({"lock"})->settings.empty());
            }
            (void)probe.SettingsFor(part);
        }
        EXPECT_EQ(probe.Runs(), 3);
        EXPECT_FALSE(avrdude.Folder().Exists(ConfigProbe::kLogFile));
    }
    if (tried == 0)
        GTEST_SKIP() << "neither avrdude 7.3 (built in the normal build) nor Debian's avrdude is here";
}

}  // namespace
}  // namespace velmora
