// The main window's texts: a long item shows its start, where the id the
// tool gets stands, and the ids and texts from the catalog and the settings
// reach the tool and the settings file as the very bytes they came as.

#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>

#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "ui/ByteText.h"
#include "ui/ComboCompleters.h"
#include "ui/DesktopAids.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

std::string Programmer(const std::string& id, const std::string& desc)
{
    return "programmer\n  id    = \"" + id + "\";\n  desc  = \"" + desc + "\";\n  type  = serbb;\n;\n\n";
}

std::string Part(const std::string& id, const std::string& desc, const std::string& signature)
{
    return "#------------------------------------------------------------\n# " + desc +
           "\n#------------------------------------------------------------\npart\n    id = \"" + id +
           "\";\n    desc = \"" + desc + "\";\n    signature = " + signature +
           ";\n    memory \"flash\"\n        size = 8192;\n      ;\n  ;\n";
}

// Two programmers and two parts; the first of each with a long description,
// the second with an id and a description in Latin-1 ("\xE9" is an e acute).
std::string Catalog()
{
    return "#\n# PROGRAMMER DEFINITIONS\n#\n\n" +
           Programmer("arduino", "Arduino for bootloader using STK500 v1 protocol") +
           Programmer("lat\xE9", "Programmateur \xE9t\xE9") + "#\n# PART DEFINITIONS\n#\n\n" +
           Part("m328p", "ATmega328P with the long description", "0x1e 0x95 0x0f") +
           Part("p\xE9", "Pi\xE8" "ce", "0x1e 0x93 0x07");
}

ScriptedToolLauncher::Run SignatureRead(const std::string& signature)
{
    ScriptedToolLauncher::Run run;
    run.stderrText = "avrdude.exe: Device signature = " + signature + "\n\navrdude.exe done.  Thank you.\n";
    return run;
}

const std::string kLongProgrammer = "arduino (Arduino for bootloader using STK500 v1 protocol)";
const std::string kLongPart = "m328p (ATmega328P with the long description) 0x1e950f";
const std::string kLatinProgrammer = "lat\xE9 (Programmateur \xE9t\xE9)";
const std::string kLatinPart = "p\xE9 (Pi\xE8" "ce) 0x1e9307";

class TFormMainTextsTest : public ::testing::Test {
protected:
    TFormMainTextsTest() { velmora::ResetSelections(); }

    // Starts a window on the folder; the settings file, when given, is there first.
    std::unique_ptr<TFormMain> Start(const std::string& settings = {})
    {
        std::filesystem::remove(folder.Path() / "velmora.ini");
        if (!settings.empty())
            folder.WriteFile("velmora.ini", settings);
        velmora::ResetSelections();
        auto form = std::make_unique<TFormMain>(view, view, launcher);
        EXPECT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
        form->show();
        return form;
    }

    // The box shows its text from the start: the cursor stands before the
    // first character, and once painted that place is at the box's left edge.
    static void ExpectShownFromStart(QComboBox* box, const std::string& what)
    {
        QLineEdit* line = box->lineEdit();
        ASSERT_GT(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->width())
            << what << ": the text must be longer than the box";
        EXPECT_EQ(line->cursorPosition(), 0) << what;
        (void)line->grab();  // a paint places the visible part of the text
        EXPECT_LE(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), 4) << what;
    }

    // Types into the box as a user does, the box having the focus, and
    // chooses the first offer with Down and Return, or with a click.
    static void ChooseCompletion(QComboBox* box, QCompleter* completer, const QString& typed, bool click)
    {
        QApplication::setActiveWindow(box->window());
        box->lineEdit()->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());  // the box passes it on to its line edit
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        QAbstractItemView* offers = completer->popup();
        QCoreApplication::processEvents();
        ASSERT_TRUE(offers->isVisible());
        if (click) {
            const QModelIndex first = offers->model()->index(0, 0);
            QTest::mouseClick(offers->viewport(), Qt::LeftButton, {}, offers->visualRect(first).center());
        } else {
            QTest::keyClick(offers, Qt::Key_Down);
            QTest::keyClick(offers, Qt::Key_Return);
        }
        ASSERT_FALSE(offers->isVisible());
    }

    struct NoPorts : velmora::SerialPortSource {
        std::vector<velmora::SerialPortInfo> ListPorts() override { return {}; }
    };
    NoPorts noPorts_;
    MainWindowAids aids_{};
    ProgramFolder folder{Catalog()};
    FakeMainView view;
    ScriptedToolLauncher launcher;
};

TEST_F(TFormMainTextsTest, ALongItemShowsItsStartAfterEveryWayOfChoosingIt)
{
    struct Way {
        const char* name;
        std::string settings;
        std::function<void(TFormMain&)> choose;
        std::string programmer;
        std::string part;
    };
    const Way ways[] = {
        {"a pick from the list", "",
         [](TFormMain& form) {
             form.ComboBox_PgmType->setCurrentIndex(-1);
             QTest::keyClick(form.ComboBox_PgmType, Qt::Key_Down);  // the first item, as picked
             form.ComboBox_McuType->setCurrentIndex(-1);
             QTest::keyClick(form.ComboBox_McuType, Qt::Key_Down);
         },
         "arduino", "m328p"},
        {"a completion chosen with the keys", "",
         [this](TFormMain& form) {
             aids_ = AttachDesktopAids(form, noPorts_);
             ChooseCompletion(form.ComboBox_PgmType, aids_.programmers, QStringLiteral("STK500"), false);
             ChooseCompletion(form.ComboBox_McuType, aids_.parts, QStringLiteral("328"), false);
         },
         "arduino", "m328p"},
        {"a completion clicked", "",
         [this](TFormMain& form) {
             aids_ = AttachDesktopAids(form, noPorts_);
             ChooseCompletion(form.ComboBox_PgmType, aids_.programmers, QStringLiteral("STK500"), true);
             ChooseCompletion(form.ComboBox_McuType, aids_.parts, QStringLiteral("328"), true);
         },
         "arduino", "m328p"},
        {"an auto-detection", "",
         [this](TFormMain& form) {
             launcher.script.push_back(SignatureRead("0x1e950f"));
             form.Button_AutoDetect->click();
         },
         "ponyser", "m328p"},
        {"a restore at start-up", "[Settings]\nprogrammer=0\npart=0\n", [](TFormMain&) {}, "arduino", "m328p"},
        {"a typed name restored", "[Settings]\nprogrammer=-1\nprogrammername=" + kLongProgrammer +
                                      "\npart=-1\npartname=" + kLongPart + "\n",
         [](TFormMain&) {}, "arduino", "m328p"},
    };
    for (const Way& way : ways) {
        auto form = Start(way.settings);
        way.choose(*form);
        EXPECT_EQ(velmora::ProgrammerId, way.programmer) << way.name;
        EXPECT_EQ(velmora::PartId, way.part) << way.name;
        if (way.programmer != "ponyser")
            ExpectShownFromStart(form->ComboBox_PgmType, std::string(way.name) + ", programmer");
        ExpectShownFromStart(form->ComboBox_McuType, std::string(way.name) + ", part");
        form->close();
    }
}

TEST_F(TFormMainTextsTest, ALatin1IdReachesTheToolAndTheSettingsFileUnchanged)
{
    auto form = Start();
    ASSERT_EQ(form->ComboItem(velmora::Combo::PgmType, 1), kLatinProgrammer);
    ASSERT_EQ(form->ComboItem(velmora::Combo::McuType, 1), kLatinPart);
    EXPECT_EQ(form->ComboBox_PgmType->itemText(1), QString::fromLatin1(kLatinProgrammer.c_str()));

    form->ComboBox_PgmType->setCurrentIndex(0);
    QTest::keyClick(form->ComboBox_PgmType, Qt::Key_Down);
    form->ComboBox_McuType->setCurrentIndex(0);
    QTest::keyClick(form->ComboBox_McuType, Qt::Key_Down);
    ASSERT_EQ(form->ComboBox_McuType->currentIndex(), 1);
    form->SetEditText(velmora::Edit::AddUserParams, "-x n\xE9");

    launcher.script.push_back(SignatureRead("0x1e9307"));
    form->Button_AutoDetect->click();
    ASSERT_EQ(launcher.starts.size(), 1u);
    const std::vector<std::string> expected = {"-c", "lat\xE9", "-P", "com1", "-p", "p\xE9", "-x", "n\xE9"};
    const std::vector<std::string>& arguments = launcher.starts[0];
    EXPECT_TRUE(std::search(arguments.begin(), arguments.end(), expected.begin(), expected.end()) != arguments.end())
        << ::testing::PrintToString(arguments);
    EXPECT_EQ(form->ComboText(velmora::Combo::McuType), kLatinPart);

    ASSERT_TRUE(form->close());
    const std::string settings = folder.ReadFile("velmora.ini");
    for (const std::string& line : {"programmername=" + kLatinProgrammer, "partname=" + kLatinPart,
                                    std::string("AdditionalParameters=-x n\xE9")})
        EXPECT_NE(settings.find(line + "\n"), std::string::npos) << line << " in\n" << settings;
}

TEST_F(TFormMainTextsTest, TypedAndRestoredTextsKeepTheirBytes)
{
    // Names restored from the settings, not in the list: shown as Latin-1,
    // given back as they were, also once the user added to them.
    auto form = Start("[Settings]\nprogrammer=-1\nprogrammername=typ\xE9 x\npart=-1\npartname=p\xE9\n"
                      "[DataBuffer]\nFlashFileName=fl\xE4sh.hex\n");
    EXPECT_EQ(velmora::ProgrammerId, "typ\xE9");
    EXPECT_EQ(form->ComboBox_PgmType->currentText(), QString::fromLatin1("typ\xE9 x"));
    EXPECT_EQ(form->EditText(velmora::Edit::FlashFileName), "fl\xE4sh.hex");

    form->ComboBox_McuType->lineEdit()->end(false);
    QTest::keyClicks(form->ComboBox_McuType->lineEdit(), QStringLiteral("2 y"));
    EXPECT_EQ(velmora::PartId, "p\xE9" "2");

    // A picked Latin-1 item that the user then types into stays Latin-1.
    form->ComboBox_PgmType->setCurrentIndex(0);
    QTest::keyClick(form->ComboBox_PgmType, Qt::Key_Down);
    form->ComboBox_PgmType->lineEdit()->home(false);
    QTest::keyClicks(form->ComboBox_PgmType->lineEdit(), QStringLiteral("z"));
    EXPECT_EQ(form->ComboBox_PgmType->currentIndex(), -1);
    EXPECT_EQ(velmora::ProgrammerId, "zlat\xE9");

    // UTF-8 stays UTF-8, and a letter beyond Latin-1 typed into a Latin-1 text
    // makes the whole text UTF-8 (the system's encoding).
    form->SetComboText(velmora::Combo::Port, "\xD0\xBF" "ort");
    EXPECT_EQ(form->ComboText(velmora::Combo::Port), "\xD0\xBF" "ort");
    form->ComboBox_PgmType->lineEdit()->end(false);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xD0\xBF"));
    QApplication::sendEvent(form->ComboBox_PgmType->lineEdit(), &letter);
    EXPECT_EQ(form->ComboText(velmora::Combo::PgmType), "zlat\xC3\xA9 (Programmateur \xC3\xA9t\xC3\xA9)\xD0\xBF");

    ASSERT_TRUE(form->close());
    const std::string settings = folder.ReadFile("velmora.ini");
    for (const std::string& line : {std::string("partname=p\xE9" "2 y"), std::string("FlashFileName=fl\xE4sh.hex"),
                                    std::string("portname=\xD0\xBF" "ort")})
        EXPECT_NE(settings.find(line + "\n"), std::string::npos) << line << " in\n" << settings;
}

TEST(ByteText, ShowsUtf8AsItIsAndEveryOtherTextAsLatin1AndGivesBackItsBytes)
{
    struct Row {
        std::string bytes;
        QString shown;
    };
    const Row rows[] = {
        {"plain", QStringLiteral("plain")},
        {"\xC3\x9C" "bung", QString::fromUtf8("\xC3\x9C" "bung")},
        {"lat\xE9", QString::fromLatin1("lat\xE9")},
        {"\xEF\xBB\xBF" "bom", QChar(0xFEFF) + QStringLiteral("bom")},  // the mark is kept
        {"\xC0\xAF", QString::fromLatin1("\xC0\xAF")},  // an overlong "/" is not UTF-8
        {std::string("nul\0byte", 8), QString::fromLatin1("nul\0byte", 8)},
        {"", QString()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShownText(row.bytes), row.shown) << row.bytes;
        EXPECT_EQ(BytesOfText(ShownText(row.bytes), row.bytes), row.bytes) << row.bytes;
    }
}

}  // namespace
