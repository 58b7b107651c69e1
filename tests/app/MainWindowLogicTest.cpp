#include "app/MainWindowLogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "app/Settings.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "fuses/BitNames.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"

namespace velmora {
namespace {

using testing::FakeMainView;
using testing::ProgramFolder;
using testing::ScriptedToolLauncher;

// A catalog of three programmers and four parts, small enough to count by eye.
const char* const kConf =
    "# comment before the sections\n"
    "# PROGRAMMER DEFINITIONS\n"
    "programmer\n  id    = \"ponyser\";\n  desc  = \"design ponyprog serial, reset=!txd sck=rts mosi=dtr miso=cts\";\n;\n"
    "programmer\n  id    = \"usbasp\";\n  desc  = \"USBasp, http://www.fischl.de/usbasp/\";\n;\n"
    "programmer\n  id    = \"stk500v2\";\n  desc  = \"Atmel STK500 Version 2.x firmware\";\n;\n"
    "# PART DEFINITIONS\n"
    "#------------------------------------------------------------\n"
    "part\n    id = \"t11\";\n    desc = \"ATtiny11\";\n    signature = 0x1e 0x90 0x04;\n"
    "    memory \"flash\"\n        size = 1024;\n      ;\n"
    "#------------------------------------------------------------\n"
    "part\n    id = \"t12\";\n    desc = \"ATtiny12\";\n    signature = 0x1e 0x90 0x05;\n"
    "    memory \"flash\"\n        size = 1024;\n      ;\n"
    "#------------------------------------------------------------\n"
    "part\n    id = \"m8\";\n    desc = \"ATmega8\";\n    signature = 0x1e 0x93 0x07;\n"
    "    memory \"flash\"\n        size = 8192;\n      ;\n"
    "#------------------------------------------------------------\n"
    "part\n    id = \"m168\";\n    desc = \"ATmega168\";\n    signature = 0x1e 0x94 0x06;\n"
    "    memory \"flash\"\n        size = 16384;\n      ;\n"
    "#------------------------------------------------------------\n";

class MainWindowLogicTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSelections(); }

    std::unique_ptr<MainWindowLogic> Start()
    {
        auto form = std::make_unique<MainWindowLogic>(view, view, view, view, launcher);
        started = form->FormCreate(Executable(), flashGrid, eepromGrid);
        return form;
    }
    std::string Executable() const { return folder.WithSeparator() + "velmora"; }
    std::string SettingsText() const { return folder.ReadFile("velmora.ini"); }

    ProgramFolder folder{kConf};
    FakeMainView view;
    ScriptedToolLauncher launcher;
    GridModel flashGrid{65};
    GridModel eepromGrid{5};
    bool started = false;
};

TEST_F(MainWindowLogicTest, StartsWithDefaultsWhenThereIsNoSettingsFile)
{
    auto form = Start();
    ASSERT_TRUE(started);
    EXPECT_EQ(view.caption, "Velmora ver.2012-10-10");
    EXPECT_EQ(view.labels[Label::PgmType], "Programmer (3 types):");
    EXPECT_EQ(view.labels[Label::McuType], "Microcontroller (4 types):");
    EXPECT_TRUE(view.additionalParametersShown);
    EXPECT_EQ(view.indicatorFill, IndicatorColour::ButtonFace);
    EXPECT_EQ(view.windowHeight, 480);
    EXPECT_EQ(view.windowTop, 0);
    // 57 is past the three programmers, so the name is restored as typed text.
    EXPECT_EQ(view.combos[Combo::PgmType].index, -1);
    EXPECT_EQ(view.combos[Combo::PgmType].text, "ponyser");
    EXPECT_EQ(view.combos[Combo::McuType].index, 1);
    EXPECT_EQ(view.combos[Combo::McuType].text, "t12 (ATtiny12) 0x1e9005");
    EXPECT_EQ(view.edits[Edit::AddUserParams], "");
    EXPECT_EQ(view.edits[Edit::FlashFileName], "flash.hex");
    EXPECT_EQ(view.edits[Edit::EepromFileName], "eeprom.eep");
    EXPECT_EQ(form->Parts().size(), 4u);
    EXPECT_EQ(std::filesystem::current_path(), folder.Path());
    EXPECT_EQ(FlashBuffer.capacity, 0x40000);
    EXPECT_EQ(EepromBuffer.capacity, 0x4000);
    EXPECT_EQ(flashGrid.Cell(0, 0), "FLASH");
    EXPECT_EQ(eepromGrid.Cell(0, 0), "EEPROM");
    EXPECT_EQ(flashGrid.Cell(0, 64), "3F0");
    EXPECT_FALSE(folder.Exists("velmora.ini"));  // reading creates nothing
}

TEST_F(MainWindowLogicTest, ThePortComboKeepsItsDesignItems)
{
    view.combos[Combo::Port].items = {"com1", "lpt1", "usb"};
    auto form = Start();
    EXPECT_EQ(view.combos[Combo::Port].index, 0);
    EXPECT_EQ(PortName, "com1");
    EXPECT_EQ(view.labels[Label::CommandLine1], "avrdude.exe -c ponyser -P com1 -p t12");
    EXPECT_EQ(PartBitNames[kLockRow], (BitNameRow{}));  // t12 has no named bits
}

TEST_F(MainWindowLogicTest, RestoresStoredChoices)
{
    folder.WriteFile("velmora.ini",
                     "[Common]\nFormHeight=600\nFormVertPosition=33\n"
                     "[Settings]\nprogrammer=-1\nprogrammername=usbasp\nport=7\nportname=usb\n"
                     "part=3\npartname=t12\nAdditionalParameters=\t-B  57600\t-F  \n"
                     "[DataBuffer]\nFlashFileName=/tmp/a b.hex\nEepromFileName=e.bin\n");
    auto form = Start();
    EXPECT_EQ(view.windowHeight, 600);
    EXPECT_EQ(view.windowTop, 33);
    EXPECT_EQ(view.combos[Combo::PgmType].text, "usbasp");
    EXPECT_EQ(ProgrammerId, "usbasp");
    EXPECT_EQ(view.combos[Combo::Port].text, "usb");  // index 7 does not fit: the name is typed
    // A valid stored position wins over a different stored name.
    EXPECT_EQ(view.combos[Combo::McuType].index, 3);
    EXPECT_EQ(PartId, "m168");
    EXPECT_EQ(CurrentPart, form->Parts()[3].get());
    EXPECT_EQ(view.labels[Label::CommandLine1], "avrdude.exe -c usbasp -P usb -p m168");
    EXPECT_EQ(view.edits[Edit::AddUserParams], "-B 57600 -F");
    EXPECT_EQ(view.edits[Edit::FlashFileName], "/tmp/a b.hex");
}

TEST_F(MainWindowLogicTest, MissingToolFilesStopTheStartWithOneMessage)
{
    std::filesystem::remove(folder.Path() / "avrdude.exe");
    folder.WriteFile("velmora.ini", "[Common]\nFormHeight=600\n");
    const std::string before = SettingsText();
    {
        auto form = Start();
        EXPECT_FALSE(started);
    }
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Place this program in the same folder with files 'avrdude.conf' and 'avrdude.exe'!");
    EXPECT_EQ(view.windowHeight, 517);  // settings not read
    EXPECT_EQ(SettingsText(), before);

    std::filesystem::remove(folder.Path() / "avrdude.conf");
    view.messages.clear();
    auto form = Start();
    EXPECT_FALSE(started);
    EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(MainWindowLogicTest, ABrokenCatalogReportsAFileErrorAndStartsAnyway)
{
    folder.WriteFile("avrdude.conf", "# PROGRAMMER DEFINITIONS\n" + std::string(5000, 'p') + "\n");
    auto form = Start();
    EXPECT_TRUE(started);
    ASSERT_FALSE(view.okCancelBoxes.empty());
    EXPECT_EQ(view.okCancelBoxes[0].first, "File Error");
    EXPECT_EQ(view.okCancelBoxes[0].second,
              "Can't perform one of the following file operations: Open, Seek, Read, Close.");
    EXPECT_EQ(view.labels[Label::PgmType], "Programmer (-2 types):");
}

TEST_F(MainWindowLogicTest, SettingsWrittenAtCloseReadBackUnchanged)
{
    {
        auto form = Start();
        view.windowHeight = 700;
        view.windowTop = 12;
        view.combos[Combo::PgmType].index = 1;
        view.combos[Combo::PgmType].text = view.combos[Combo::PgmType].items[1];
        view.combos[Combo::Port].index = -1;
        view.combos[Combo::Port].text = " /dev/ttyUSB0 ";
        view.combos[Combo::McuType].index = 2;
        view.combos[Combo::McuType].text = view.combos[Combo::McuType].items[2];
        view.edits[Edit::AddUserParams] = "  -B 57600 \t -F  ";
        view.edits[Edit::FlashFileName] = " odd;name=1,#2.hex ";
        view.edits[Edit::EepromFileName] = "\"quoted\".eep";
        ASSERT_TRUE(form->FormClose());
        EXPECT_TRUE(view.messages.empty());
        EXPECT_EQ(view.edits[Edit::AddUserParams], "-B 57600 -F");  // cleaned before it is saved
    }
    FakeMainView second;
    view = second;
    auto form = Start();
    EXPECT_EQ(view.windowHeight, 700);
    EXPECT_EQ(view.windowTop, 12);
    EXPECT_EQ(view.combos[Combo::PgmType].index, 1);
    EXPECT_EQ(view.combos[Combo::Port].text, " /dev/ttyUSB0 ");
    EXPECT_EQ(view.combos[Combo::McuType].index, 2);
    EXPECT_EQ(view.edits[Edit::AddUserParams], "-B 57600 -F");
    EXPECT_EQ(view.edits[Edit::FlashFileName], " odd;name=1,#2.hex ");
    EXPECT_EQ(view.edits[Edit::EepromFileName], "\"quoted\".eep");
    SettingsFile settings(folder.WithSeparator() + "velmora.ini");
    EXPECT_EQ(settings.ReadInteger("Settings", "port", 99), -1);
    EXPECT_EQ(settings.ReadString("Settings", "programmername", ""), "usbasp (USBasp, http://www.fischl.de/usbasp/)");
}

std::string FixtureText(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_APP_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole line `from` (without its CR LF) by `to`; fails the test
// when the text holds no such line.
void ReplaceLine(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find("\r\n" + from + "\r\n");
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at + 2, from.size(), to);
}

// A settings file written by hand (tests/app/fixtures/hand-made.ini: CR LF
// lines, comments, blanks and tabs around names and values, quotes, a line
// that is no key, a section of another program) goes through a whole
// session: the user moves the window and types a port, and the close writes
// every key. What the session did not change stays byte for byte.
TEST_F(MainWindowLogicTest, AHandMadeSettingsFileKeepsEveryUntouchedByteThroughASession)
{
    const std::string handMade = FixtureText("hand-made.ini");
    ASSERT_NE(handMade.find("\r\n"), std::string::npos);
    folder.WriteFile("velmora.ini", handMade);
    view.combos[Combo::Port].items = {"com1", "lpt1", "usb"};  // the window's design items
    {
        auto form = Start();
        EXPECT_EQ(view.windowHeight, 600);
        EXPECT_EQ(view.combos[Combo::PgmType].text, "usbasp");
        EXPECT_EQ(view.combos[Combo::Port].index, 2);
        EXPECT_EQ(view.edits[Edit::AddUserParams], "-B 4");
        view.windowHeight = 650;
        view.combos[Combo::Port].index = -1;
        view.combos[Combo::Port].text = "/dev/ttyACM0";
        ASSERT_TRUE(form->FormClose());
    }
    std::string expected = handMade;
    ReplaceLine(expected, "FormHeight = 600", "FormHeight = 650");
    ReplaceLine(expected, "port=2", "port=-1");
    ReplaceLine(expected, "portname=usb", "portname=/dev/ttyACM0");
    // The one key the file lacked goes after the last key of its section.
    ReplaceLine(expected, "FlashFileName=C:\\avr\\blink.hex", "FlashFileName=C:\\avr\\blink.hex\r\nEepromFileName=eeprom.eep");
    EXPECT_EQ(SettingsText(), expected);

    // The same file as the earlier whole-file rewrite left it after the same
    // session (hand-made.before-editor.ini: LF lines, no blanks, no quotes,
    // the line that is no key gone, blank lines before every section) still
    // reads the same, key for key.
    folder.WriteFile("old.ini", FixtureText("hand-made.before-editor.ini"));
    const SettingsFile now(folder.WithSeparator() + "velmora.ini");
    const SettingsFile old(folder.WithSeparator() + "old.ini");
    const std::pair<const char*, const char*> keys[] = {
        {"Common", "FormHeight"},      {"Common", "FormVertPosition"}, {"Settings", "programmer"},
        {"Settings", "programmername"}, {"Settings", "port"},          {"Settings", "portname"},
        {"Settings", "part"},          {"Settings", "partname"},       {"Settings", "AdditionalParameters"},
        {"Settings", "Theme"},         {"Other program", "colour"},    {"Other program", "path"},
        {"DataBuffer", "FlashFileName"}, {"DataBuffer", "EepromFileName"},
    };
    for (const auto& [section, key] : keys) {
        EXPECT_NE(now.ReadString(section, key, "\x01missing"), "\x01missing") << key;
        EXPECT_EQ(now.ReadString(section, key, "\x01missing"), old.ReadString(section, key, "\x01missing")) << key;
    }
}

// Sets an environment variable for as long as it lives.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Installed, Velmora runs from the folder its launcher made in the user's
// data folder: the file dialog opens in the home folder, not in that
// hidden one. Kept in a folder of the user's own, it opens there.
TEST_F(MainWindowLogicTest, InstalledTheFileDialogOpensInTheHomeFolder)
{
    const std::filesystem::path data = folder.Path() / "data";
    const std::filesystem::path installed = data / "velmora";
    std::filesystem::create_directories(installed);
    std::filesystem::create_directory(folder.Path() / "home");
    for (const char* file : {"avrdude.conf", "avrdude.exe"})
        std::filesystem::copy_file(folder.Path() / file, installed / file);
    ScopedEnvironment xdg("XDG_DATA_HOME", data.string());
    ScopedEnvironment home("HOME", (folder.Path() / "home").string());

    MainWindowLogic logic(view, view, view, view, launcher);
    ASSERT_TRUE(logic.FormCreate((installed / "velmora").string(), flashGrid, eepromGrid));
    logic.Button_FlashFileClick();
    auto portable = Start();
    ASSERT_TRUE(started);
    portable->Button_EepromFileClick();

    ASSERT_EQ(view.fileDialogs.size(), 2u);
    EXPECT_EQ(view.fileDialogs[0].initialFolder, (folder.Path() / "home").string() + "/");
    EXPECT_EQ(view.fileDialogs[1].initialFolder, folder.WithSeparator());
}

TEST_F(MainWindowLogicTest, CloseDeletesTheTemporaryFilesAndReleasesTheParts)
{
    auto form = Start();
    for (const char* name : {"velmora1.tmp", "velmora2.tmp", "velmora3.log"})
        folder.WriteFile(name, "x");
    ASSERT_TRUE(form->FormClose());
    for (const char* name : {"velmora1.tmp", "velmora2.tmp", "velmora3.log"})
        EXPECT_FALSE(folder.Exists(name)) << name;
    EXPECT_TRUE(form->Parts().empty());
    EXPECT_EQ(CurrentPart, nullptr);

    // None of them there: the close still ends without a word.
    auto again = Start();
    ASSERT_TRUE(again->FormClose());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(MainWindowLogicTest, AFailedSettingsWriteStopsTheClose)
{
    auto form = Start();
    folder.WriteFile("velmora1.tmp", "x");
    std::filesystem::create_directory(folder.Path() / "velmora.ini");
    EXPECT_FALSE(form->FormClose());
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "Unable to write to " + folder.WithSeparator() + "velmora.ini");
    EXPECT_TRUE(folder.Exists("velmora1.tmp"));
    EXPECT_EQ(form->Parts().size(), 4u);
    EXPECT_NE(CurrentPart, nullptr);
}

TEST_F(MainWindowLogicTest, ASecondOperationDuringAWaitIsIgnoredAndACloseWaitsForTheRun)
{
    auto form = Start();
    view.radios[Radio::ReadFlash] = 1;  // from Chip
    launcher.script.push_back({"", 0, {}, /*hang=*/true});
    int closes = 0;
    form->SetCloseWindow([&] { ++closes; });
    bool askedToClose = false;
    view.onProcessEvents = [&] {
        if (!form->OperationInProgress() || askedToClose)
            return;
        form->Button_EraseClick();             // ignored: no question, no second run
        askedToClose = form->DeferCloseIfBusy();  // cancels the run
    };
    form->Button_RdFlashClick();
    EXPECT_TRUE(askedToClose);
    EXPECT_EQ(launcher.starts.size(), 1u);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(form->OperationInProgress());
    EXPECT_FALSE(form->DeferCloseIfBusy());
}

}  // namespace
}  // namespace velmora
