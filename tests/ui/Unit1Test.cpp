#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QRadioButton>
#include <QTest>

#include "app/Settings.h"
#include "catalog/Selections.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tool/Runner.h"
#include "ui/HexGridView.h"
#include "ui/QtDialogs.h"
#include "ui/Shape.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

class TFormMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::ResetSelections();
        form = std::make_unique<TFormMain>(dialogs, dialogs, launcher);
        ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
    }

    ProgramFolder folder;
    FakeMainView dialogs;
    ScriptedToolLauncher launcher;
    std::unique_ptr<TFormMain> form;
};

TEST_F(TFormMainTest, ControlsCarryTheirDesignedNamesAndTexts)
{
    struct Row {
        const char* name;
        const char* text;
    };
    const Row buttons[] = {
        {"Button_AutoDetect", "AutoDetect"},  {"Button_McuInfo", "?"},
        {"Button_RdFlash", "Read Flash"},     {"Button_RdEeprom", "Read Eeprom"},
        {"Button_WrFlash", "Write Flash"},    {"Button_WrEeprom", "Write Eeprom"},
        {"Button_CalibSig", "Calibr.and Signat."}, {"Button_FusesLocks", "Fuses / Lock-bits"},
        {"Button_Erase", "Erase Chip"},       {"Button_FlashFile", "..."},
        {"Button_EepromFile", "..."},
    };
    for (const Row& row : buttons) {
        auto* button = form->findChild<QPushButton*>(QString::fromLatin1(row.name));
        ASSERT_NE(button, nullptr) << row.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(row.text)) << row.name;
    }
    const Row combos[] = {
        {"ComboBox_PgmType", "Select your programmer type, e.g. ponyser or usbasp"},
        {"ComboBox_Port", "Select programmer port, e.g. com1 or lpt1"},
        {"ComboBox_McuType", "Choose your microcontroller, e.g. ATtiny24A or ATmega168A"},
    };
    for (const Row& row : combos) {
        auto* combo = form->findChild<QComboBox*>(QString::fromLatin1(row.name));
        ASSERT_NE(combo, nullptr) << row.name;
        EXPECT_TRUE(combo->isEditable());
        EXPECT_EQ(combo->toolTip(), QString::fromLatin1(row.text));
    }
    for (const char* name : {"Panel_Control", "Panel_Settings", "Panel_Command", "Panel_DataBuffer",
                             "Panel_ToolBar", "Memo_Log", "Memo_for_txt_load", "Label_CommandLine1",
                             "Label_CommandLine2", "Label_AddUserParams", "Edit_AddUserParams",
                             "Edit_FlashFileName", "Edit_EepromFileName", "Label_FlashFileName",
                             "Label_EepromFileName", "Label_Port", "Shape_Indicator", "StringGrid_FLASH",
                             "StringGrid_EEPROM", "RadioGroup_ReadFlash", "RadioGroup_ReadEeprom",
                             "RadioGroup_WriteFlash", "RadioGroup_WriteEeprom"})
        EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;

    EXPECT_EQ(form->Panel_Control->width(), 233);
    EXPECT_EQ(form->Panel_Settings->height(), 152);
    EXPECT_EQ(form->Panel_Command->height(), 44);
    EXPECT_EQ(form->Panel_ToolBar->height(), 106);
    EXPECT_EQ(form->StringGrid_EEPROM->height(), 106);
    EXPECT_EQ(form->width(), 708);
    EXPECT_EQ(form->minimumSize(), QSize(708, 344));
    EXPECT_EQ(form->Shape_Indicator->size(), QSize(20, 20));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_TRUE(form->Button_McuInfo->font().bold());
    EXPECT_FALSE(form->Label_CommandLine1->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Edit_AddUserParams->isVisibleTo(form.get()));
    EXPECT_EQ(form->Edit_AddUserParams->toolTip(), QStringLiteral("for example:  -B 57600 -F"));
    EXPECT_EQ(form->RadioGroup_ReadFlash->Item(0)->text(), QStringLiteral("from File"));
    EXPECT_EQ(form->RadioGroup_WriteEeprom->Item(1)->text(), QStringLiteral("to File"));
    EXPECT_EQ(form->RadioGroup_WriteEeprom->ItemIndex(), 0);
    EXPECT_EQ(form->ComboBox_Port->count(), 3);
}

TEST_F(TFormMainTest, TypingIntoAComboBoxClearsItsSelectionAndKeepsTheLastPart)
{
    form->show();
    form->ComboBox_McuType->setCurrentIndex(2);
    form->ComboBox_McuTypeChange();
    const velmora::PartMemoryInfo* picked = velmora::CurrentPart;
    ASSERT_NE(picked, nullptr);
    form->ComboBox_McuType->lineEdit()->selectAll();
    QTest::keyClicks(form->ComboBox_McuType->lineEdit(), QStringLiteral("m99 x"));
    EXPECT_EQ(form->ComboBox_McuType->currentIndex(), -1);
    EXPECT_EQ(form->ComboText(velmora::Combo::McuType), "m99 x");
    EXPECT_EQ(velmora::PartId, "m99");
    EXPECT_EQ(velmora::CurrentPart, picked);

    form->ComboBox_Port->lineEdit()->selectAll();
    QTest::keyClicks(form->ComboBox_Port->lineEdit(), QStringLiteral("/dev/tty S0"));
    EXPECT_EQ(velmora::PortName, "/dev/tty S0");
    EXPECT_EQ(form->Label_CommandLine1->text().toStdString(),
              "avrdude.exe -c ponyser -P /dev/tty S0 -p m99");
}

// A typed text that equals an item's whole text, in the item's letter case
// or another, is still typed text when the user leaves the box, with Return
// or with a click elsewhere: no item is selected, the text stays as typed
// and the settings keep it as a name, as any typed text.
TEST_F(TFormMainTest, ATypedTextEqualToAnItemStaysTypedText)
{
    const QString programmer = form->ComboBox_PgmType->itemText(2);
    const QString part = form->ComboBox_McuType->itemText(3);
    struct Row {
        QComboBox* box;
        QString typed;
        const char* indexKey;
        const char* nameKey;
    };
    const Row rows[] = {
        {form->ComboBox_Port, QStringLiteral("lpt1"), "port", "portname"},
        {form->ComboBox_Port, QStringLiteral("LPT1"), "port", "portname"},
        {form->ComboBox_PgmType, programmer, "programmer", "programmername"},
        {form->ComboBox_PgmType, programmer.toUpper(), "programmer", "programmername"},
        {form->ComboBox_McuType, part, "part", "partname"},
    };
    form->show();
    const velmora::PartMemoryInfo* lastPart = velmora::CurrentPart;
    for (const Row& row : rows) {
        for (const bool withReturn : {true, false}) {
            SCOPED_TRACE(row.typed.toStdString() + (withReturn ? " / Return" : " / a click elsewhere"));
            QApplication::setActiveWindow(form.get());
            row.box->setFocus();
            row.box->lineEdit()->selectAll();
            QTest::keyClicks(row.box->lineEdit(), row.typed);
            if (withReturn)
                QTest::keyClick(row.box->lineEdit(), Qt::Key_Return);
            else
                QTest::mouseClick(form->Edit_AddUserParams, Qt::LeftButton);
            QCoreApplication::processEvents();
            EXPECT_EQ(row.box->currentIndex(), -1);
            EXPECT_EQ(row.box->currentText(), row.typed);
            EXPECT_EQ(velmora::CurrentPart, lastPart) << "only a pick changes the part";
        }
        ASSERT_TRUE(form->Logic().FormClose());
        velmora::SettingsFile settings(folder.WithSeparator() + "velmora.ini");
        EXPECT_EQ(settings.ReadInteger("Settings", row.indexKey, 99), -1);
        EXPECT_EQ(settings.ReadString("Settings", row.nameKey, ""), row.typed.toStdString());
        ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
        lastPart = velmora::CurrentPart;
    }
}

TEST_F(TFormMainTest, TheIndicatorShowsItsColourAndItsClickEndsAWait)
{
    for (auto colour : {velmora::IndicatorColour::Yellow, velmora::IndicatorColour::Lime,
                        velmora::IndicatorColour::Gray, velmora::IndicatorColour::Red}) {
        form->SetIndicatorFill(colour);
        EXPECT_EQ(form->IndicatorFill(), colour);
        EXPECT_EQ(form->Shape_Indicator->grab().toImage().pixelColor(10, 10), TShape::ColourOf(colour));
    }
    velmora::WaitTicks = 3;
    QTest::mouseClick(form->Shape_Indicator, Qt::RightButton);
    EXPECT_EQ(velmora::WaitTicks, 250);
}

// Counts the paints a widget gets, and what they covered in the window.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRect area;  // in the window's coordinates

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            area |= QRect(widget_->mapTo(widget_->window(), rect.topLeft()), rect.size());
        }
        return false;
    }

private:
    QWidget* widget_;
};

// The runner repaints twice a pass: only the indicator, at once. The memo,
// the grids and the rest of the window paint what changed in them when the
// window next processes its events, which every pause does.
TEST_F(TFormMainTest, ARepaintPaintsTheIndicatorAlone)
{
    form->show();
    QCoreApplication::processEvents();
    PaintCounter indicator(form->Shape_Indicator);
    PaintCounter memo(form->Memo_Log->viewport());
    PaintCounter grid(form->StringGrid_FLASH->viewport());
    PaintCounter toolBar(form->Panel_ToolBar);
    PaintCounter window(form.get());

    form->SetIndicatorOutline(velmora::OutlineStyle::Clear);
    form->Repaint();
    EXPECT_EQ(indicator.paints, 1);
    EXPECT_EQ(memo.paints + grid.paints, 0);
    // Behind the round indicator its parents paint their background: there only.
    const QRect round(form->Shape_Indicator->mapTo(form.get(), QPoint(0, 0)), form->Shape_Indicator->size());
    EXPECT_TRUE(round.contains(toolBar.area) && round.contains(window.area))
        << toolBar.area.width() << "x" << toolBar.area.height() << ", " << window.area.width() << "x"
        << window.area.height();

    // The memo shows a new line with the next event processing.
    form->AppendLogLine("avrdude.exe: reading flash memory:");
    QCoreApplication::processEvents();
    EXPECT_GE(memo.paints, 1);
    EXPECT_EQ(grid.paints, 0);
}

TEST_F(TFormMainTest, TheMemoShowsTheLogAsAppendedInPieces)
{
    // Pieces cut inside a line, at its break and inside a two-byte
    // character: the memo shows the text whole, its final line break as an
    // empty last line, and a line of its own after it.
    velmora::StatusSurface& status = *form;
    const std::string log = "#1: Read Flash from chip...\nav" "rdude: d\xc3\xa9j\xc3\xa0 vu\n\nThank you.\n";
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{28}, std::size_t{38}, std::size_t{39}}) {
        status.ClearLog();
        status.AppendLogText({});
        status.AppendLogText(log.substr(0, cut));
        status.AppendLogText(log.substr(cut));
        EXPECT_EQ(form->Memo_Log->toPlainText(), QString::fromUtf8(log.data(), static_cast<qsizetype>(log.size())))
            << cut;
        EXPECT_EQ(form->Memo_Log->blockCount(), 5) << cut;
        EXPECT_EQ(status.LogText(), log) << cut;
    }
    status.AppendLogLine("avrdude.exe ended with exit status 1");
    EXPECT_EQ(form->Memo_Log->blockCount(), 6);
    EXPECT_EQ(status.LogText(), log + "\navrdude.exe ended with exit status 1");
    EXPECT_TRUE(form->Memo_Log->toPlainText().endsWith(QStringLiteral("Thank you.\n\navrdude.exe ended with exit status 1")));
}

TEST_F(TFormMainTest, AFailedSettingsWriteKeepsTheWindowOpen)
{
    form->show();
    std::filesystem::create_directory(folder.Path() / "velmora.ini");
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], "Unable to write to " + folder.WithSeparator() + "velmora.ini");

    std::filesystem::remove(folder.Path() / "velmora.ini");
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(folder.Exists("velmora.ini"));
}

TEST(TFormMainSettings, TextsOfAnyLengthGoFromTheSettingsToTheBoxesAndBackWhole)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    // Longer than a line edit takes by default (32,767), each one different.
    const auto longText = [](char first, std::size_t size) {
        std::string text;
        for (std::size_t i = 0; text.size() < size; ++i)
            text += first + static_cast<char>(i % 20);
        return text;
    };
    const std::string params = "-B 57600 " + longText('a', 100000);
    const std::string port = longText('A', 40000);
    const std::string programmer = longText('K', 33000);
    const std::string flash = "/" + longText('b', 50000) + ".hex";
    const std::string eeprom = "/" + longText('c', 70000) + ".eep";
    folder.WriteFile("velmora.ini", "[Settings]\nprogrammer=-1\nprogrammername=" + programmer +
                                        "\nport=-1\nportname=" + port + "\nAdditionalParameters=" + params +
                                        "\n[DataBuffer]\nFlashFileName=" + flash + "\nEepromFileName=" + eeprom +
                                        "\n");

    FakeMainView dialogs;
    ScriptedToolLauncher launcher;
    {
        TFormMain form(dialogs, dialogs, launcher);
        ASSERT_TRUE(form.FormCreate(folder.WithSeparator() + "velmora"));
        form.show();
        EXPECT_EQ(form.Edit_AddUserParams->text().size(), static_cast<qsizetype>(params.size()));
        EXPECT_EQ(form.ComboBox_Port->currentText().size(), static_cast<qsizetype>(port.size()));
        // Typing at the end of a long text still adds to it.
        form.Edit_AddUserParams->setFocus();
        form.Edit_AddUserParams->end(false);
        QTest::keyClicks(form.Edit_AddUserParams, QStringLiteral(" -F"));
        ASSERT_TRUE(form.close());
    }
    EXPECT_TRUE(dialogs.messages.empty());

    velmora::SettingsFile saved(folder.WithSeparator() + "velmora.ini");
    const struct {
        const char* section;
        const char* key;
        std::string expected;
    } rows[] = {
        {"Settings", "AdditionalParameters", params + " -F"}, {"Settings", "portname", port},
        {"Settings", "programmername", programmer},           {"DataBuffer", "FlashFileName", flash},
        {"DataBuffer", "EepromFileName", eeprom},
    };
    for (const auto& row : rows) {
        const std::string text = saved.ReadString(row.section, row.key, "");
        // Lengths first: a failure then does not print 100,000 characters.
        EXPECT_EQ(text.size(), row.expected.size()) << row.key;
        EXPECT_TRUE(text == row.expected) << row.key;
    }
}

// Answers every file dialog of `dialogs` without its modal loop, before the
// dialog is ever shown (a shown dialog whose name box has the focus ignores a
// selectFile): notes the name the dialog proposes, selects the next name of
// `choices` (an empty one keeps the proposal) and presses Open.
struct FileDialogAnswers {
    explicit FileDialogAnswers(QtDialogs& dialogs)
    {
        dialogs.SetModalRun([this](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (files == nullptr || choices.empty()) {
                ADD_FAILURE() << "an unexpected dialog";
                return static_cast<int>(QDialog::Rejected);
            }
            proposed.push_back(files->selectedFiles().value(0));
            const QString next = choices.front();
            choices.pop_front();
            if (!next.isEmpty())
                files->selectFile(next);
            QMetaObject::invokeMethod(files, "accept");  // the Open button, with the dialog's checks
            return files->result();
        });
    }
    std::deque<QString> choices;
    std::vector<QString> proposed;
};

TEST(TFormMainFileNames, AChosenFileNameShowsAsItIsAndStaysTheSameName)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    // File names come from the file system in UTF-8: a folder "\u00dcbung"
    // holding "\u043f.hex" (a Cyrillic letter).
    const std::string chosen = folder.WithSeparator() + "\xC3\x9C" "bung/\xD0\xBF.hex";
    std::filesystem::create_directory(folder.Path() / "\xC3\x9C" "bung");
    folder.WriteFile("\xC3\x9C" "bung/\xD0\xBF.hex", ":00000001FF\n");

    QtDialogs dialogs;
    FileDialogAnswers answers(dialogs);
    FakeMainView events;
    ScriptedToolLauncher launcher;
    TFormMain form(dialogs, events, launcher);
    ASSERT_TRUE(form.FormCreate(folder.WithSeparator() + "velmora"));
    form.show();

    answers.choices = {QString::fromUtf8(chosen.c_str()), QString()};
    form.Button_FlashFile->click();
    EXPECT_EQ(form.Edit_FlashFileName->text(), QString::fromUtf8(chosen.c_str()));
    EXPECT_EQ(form.EditText(velmora::Edit::FlashFileName), chosen);

    // Opening the dialog again proposes that name, and taking it keeps it.
    form.Button_FlashFile->click();
    ASSERT_EQ(answers.proposed.size(), 2u);
    EXPECT_EQ(answers.proposed[0], QString::fromUtf8((folder.WithSeparator() + "flash.hex").c_str()));
    EXPECT_EQ(answers.proposed[1], QString::fromUtf8(chosen.c_str()));
    EXPECT_EQ(form.EditText(velmora::Edit::FlashFileName), chosen);

    // A name typed into the box is the same name too.
    form.Edit_EepromFileName->clear();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xD0\xBF"));
    QApplication::sendEvent(form.Edit_EepromFileName, &letter);
    QTest::keyClicks(form.Edit_EepromFileName, QStringLiteral(".eep"));
    EXPECT_EQ(form.EditText(velmora::Edit::EepromFileName), "\xD0\xBF.eep");
}

TEST(TFormMainMessages, AMessageShowsAFileNameWithAngleBracketsAsWritten)
{
    velmora::ResetSelections();
    ProgramFolder folder;
    QtDialogs dialogs;
    FakeMainView events;
    ScriptedToolLauncher launcher;
    TFormMain form(dialogs, events, launcher);
    ASSERT_TRUE(form.FormCreate(folder.WithSeparator() + "velmora"));
    form.show();
    dialogs.SetParentWindow(&form);

    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    int boxes = 0;
    dialogs.SetModalRun([&](QDialog& dialog) {
        ++boxes;
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label != nullptr) {
            shown = label->text();
            format = label->textFormat();
        }
        return static_cast<int>(QMessageBox::Ok);
    });
    form.SetEditText(velmora::Edit::FlashFileName, "no<b>such</b>.hex");
    form.Button_RdFlash->click();  // from File: the file is not there
    EXPECT_EQ(shown, QStringLiteral("Cannot open the file 'no<b>such</b>.hex' for reading!"));
    EXPECT_EQ(format, Qt::PlainText);  // not taken for markup, so "<b>" shows
    EXPECT_EQ(boxes, 1);
}

}  // namespace
