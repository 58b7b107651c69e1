// The helps around the main window's fixed controls: completions for the
// three lists, a file dropped onto a grid, the full path of a file box, and
// what the window shows while a run waits. The completers are driven as a
// user drives them (keys into the box, keys into the popup), with a fixed
// list of serial ports behind the seam.

#include "ui/DesktopAids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/Settings.h"
#include "buffers/MemoryBuffer.h"
#include "catalog/Selections.h"
#include "fuses/BitNames.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "tests/ui/QtTestApplication.h"
#include "tool/Runner.h"
#include "ui/ComboCompleters.h"
#include "ui/FileDrop.h"
#include "ui/HexGridView.h"
#include "ui/Shape.h"
#include "ui/Unit1.h"

namespace {

using velmora::testing::FakeMainView;
using velmora::testing::ProgramFolder;
using velmora::testing::ScriptedToolLauncher;

class FixedPorts : public velmora::SerialPortSource {
public:
    std::vector<velmora::SerialPortInfo> ListPorts() override
    {
        ++asked;
        return ports;
    }
    std::vector<velmora::SerialPortInfo> ports = {
        {"/dev/ttyACM0", "Arduino Uno"}, {"/dev/ttyUSB0", "FT232R USB UART"}, {"/dev/ttyS0", ""}};
    int asked = 0;
};

// What a choice of list item leaves behind, to compare a completion with a pick.
struct Choice {
    int index;
    QString text;
    std::string programmerId, partId;
    const velmora::PartMemoryInfo* part;
    std::array<velmora::BitNameRow, velmora::kBitRowCount> bitNames;
    QString commandLine;
    bool operator==(const Choice&) const = default;
};

class DesktopAidsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        velmora::ResetSelections();
        form = std::make_unique<TFormMain>(dialogs, dialogs, launcher);
        ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
        aids = AttachDesktopAids(*form, ports);
        form->show();
    }
    void TearDown() override
    {
        for (QCompleter* completer : {static_cast<QCompleter*>(aids.programmers),
                                      static_cast<QCompleter*>(aids.ports), static_cast<QCompleter*>(aids.parts)})
            if (completer != nullptr)
                completer->popup()->hide();
    }

    // Types into a box as a user does: the old text selected and replaced.
    void Type(QComboBox* combo, QCompleter* completer, const QString& text)
    {
        completer->popup()->hide();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), text);
    }

    // The popup's rows, as shown.
    static QStringList Offered(QCompleter* completer)
    {
        QStringList rows;
        if (!completer->popup()->isVisible())
            return rows;
        QAbstractItemModel* model = completer->completionModel();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }

    // Down to the row-th offer, then Enter, in the popup.
    static void ChooseOffer(QCompleter* completer, int row)
    {
        QAbstractItemView* popup = completer->popup();
        ASSERT_TRUE(popup->isVisible());
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    }

    Choice Current(QComboBox* combo) const
    {
        return {combo->currentIndex(), combo->currentText(), velmora::ProgrammerId, velmora::PartId,
                velmora::CurrentPart, velmora::PartBitNames, form->Label_CommandLine1->text()};
    }

    ProgramFolder folder;
    FakeMainView dialogs;
    ScriptedToolLauncher launcher;
    FixedPorts ports;
    std::unique_ptr<TFormMain> form;
    MainWindowAids aids{};
};

TEST_F(DesktopAidsTest, ProgrammerAndPartBoxesOfferTheItemsThatContainTheTypedText)
{
    struct Row {
        QComboBox* TFormMain::*combo;
        ItemCompleter* MainWindowAids::*completer;
        QString typed;
        QStringList ids;  // of the offered items, in list order
    };
    const Row rows[] = {
        {&TFormMain::ComboBox_McuType, &MainWindowAids::parts, QStringLiteral("328"),
         {QStringLiteral("m328p"), QStringLiteral("m328pb")}},
        {&TFormMain::ComboBox_McuType, &MainWindowAids::parts, QStringLiteral("ATTINY2"),
         {QStringLiteral("t24"), QStringLiteral("t25"), QStringLiteral("t26"), QStringLiteral("t2313")}},
        {&TFormMain::ComboBox_PgmType, &MainWindowAids::programmers, QStringLiteral("AvRiSp"),
         {QStringLiteral("avrisp"), QStringLiteral("avrisp2")}},
        {&TFormMain::ComboBox_PgmType, &MainWindowAids::programmers, QStringLiteral("no such programmer"), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        QComboBox* combo = (*form).*row.combo;
        QCompleter* completer = aids.*row.completer;
        Type(combo, completer, row.typed);
        QStringList ids;
        for (const QString& offer : Offered(completer)) {
            EXPECT_TRUE(offer.contains(row.typed, Qt::CaseInsensitive)) << offer.toStdString();
            ids << offer.section(QLatin1Char(' '), 0, 0);
        }
        EXPECT_EQ(ids, row.ids);
        // Nothing is completed into the box: the text is what was typed.
        EXPECT_EQ(combo->currentText(), row.typed);
        EXPECT_EQ(combo->currentIndex(), -1);
    }
}

TEST_F(DesktopAidsTest, AChosenOfferSelectsTheItemAsAPickFromTheListDoes)
{
    struct Row {
        QComboBox* TFormMain::*combo;
        ItemCompleter* MainWindowAids::*completer;
        QString typed;
        int offer;
        QString id;
    };
    const Row rows[] = {
        {&TFormMain::ComboBox_McuType, &MainWindowAids::parts, QStringLiteral("328"), 1, QStringLiteral("m328pb")},
        {&TFormMain::ComboBox_McuType, &MainWindowAids::parts, QStringLiteral("m8"), 0, QStringLiteral("m8")},
        {&TFormMain::ComboBox_PgmType, &MainWindowAids::programmers, QStringLiteral("isp2"), 0,
         QStringLiteral("avrisp2")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        QComboBox* combo = (*form).*row.combo;
        QCompleter* completer = aids.*row.completer;

        // The pick from the list: the box selects the item and reports it.
        int index = -1;
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).section(QLatin1Char(' '), 0, 0) == row.id)
                index = i;
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        const Choice picked = Current(combo);
        ASSERT_EQ(picked.index, index);

        // Away from it by typing, then back by the completion.
        Type(combo, completer, QStringLiteral("zz"));
        ASSERT_NE(Current(combo), picked);
        Type(combo, completer, row.typed);
        ChooseOffer(completer, row.offer);
        EXPECT_EQ(Current(combo), picked);
        EXPECT_FALSE(completer->popup()->isVisible());
    }
    ASSERT_NE(velmora::CurrentPart, nullptr);
}

TEST_F(DesktopAidsTest, ThePortBoxOffersTheSerialPortsThatExistAndTakesJustThePath)
{
    Type(form->ComboBox_Port, aids.ports, QStringLiteral("/dev/tty"));
    EXPECT_EQ(Offered(aids.ports), QStringList({QStringLiteral("/dev/ttyACM0 (Arduino Uno)"),
                                                QStringLiteral("/dev/ttyUSB0 (FT232R USB UART)"),
                                                QStringLiteral("/dev/ttyS0")}));
    // The description counts for finding a port, in any case.
    Type(form->ComboBox_Port, aids.ports, QStringLiteral("arduino"));
    EXPECT_EQ(Offered(aids.ports), QStringList({QStringLiteral("/dev/ttyACM0 (Arduino Uno)")}));
    Type(form->ComboBox_Port, aids.ports, QStringLiteral("usb"));
    EXPECT_EQ(Offered(aids.ports), QStringList({QStringLiteral("/dev/ttyUSB0 (FT232R USB UART)")}));

    ChooseOffer(aids.ports, 0);
    EXPECT_EQ(form->ComboBox_Port->currentText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(form->ComboBox_Port->currentIndex(), -1);
    EXPECT_EQ(velmora::PortName, "/dev/ttyUSB0");
    EXPECT_TRUE(form->Label_CommandLine1->text().contains(QStringLiteral(" -P /dev/ttyUSB0 -p ")));
    // The list's own items stay, so a stored index keeps its meaning.
    ASSERT_EQ(form->ComboBox_Port->count(), 3);
    EXPECT_EQ(form->ComboBox_Port->itemText(0), QStringLiteral("com1"));
    EXPECT_EQ(form->ComboBox_Port->itemText(2), QStringLiteral("usb"));

    // A board plugged in since is offered when typing starts again.
    ports.ports.push_back({"/dev/ttyACM1", "Arduino Mega 2560"});
    Type(form->ComboBox_Port, aids.ports, QStringLiteral("ACM"));
    EXPECT_EQ(Offered(aids.ports), QStringList({QStringLiteral("/dev/ttyACM0 (Arduino Uno)"),
                                                QStringLiteral("/dev/ttyACM1 (Arduino Mega 2560)")}));
}

// A click while a box's completion popup is open: the window system's own
// mouse press and release, delivered to the window as a user's are, through
// the popup that holds the mouse while it is open.
TEST_F(DesktopAidsTest, AClickOutsideAnOpenPopupClosesItAndDoesWhatItClicked)
{
    struct Box {
        QComboBox* TFormMain::*combo;
        QCompleter* completer;
        QString typed;
    };
    const Box boxes[] = {
        {&TFormMain::ComboBox_PgmType, aids.programmers, QStringLiteral("isp2")},
        {&TFormMain::ComboBox_Port, aids.ports, QStringLiteral("/dev/tty")},
        {&TFormMain::ComboBox_McuType, aids.parts, QStringLiteral("328")},
    };
    struct Target {
        const char* name;
        std::function<QWidget*()> widget;
        std::function<bool()> done;
    };
    const Target targets[] = {
        {"to File", [&] { return form->RadioGroup_WriteEeprom->Item(1); },
         [&] { return form->RadioGroup_WriteEeprom->ItemIndex() == 1; }},
        // One click, one question: the press is not delivered twice.
        {"Erase Chip", [&] { return form->Button_Erase; }, [&] { return dialogs.questions.size() == 1; }},
        {"another box", [&] { return form->Edit_AddUserParams; },
         [&] { return QApplication::focusWidget() == form->Edit_AddUserParams; }},
    };
    // The whole window on the screen, where a user can click it.
    form->move(0, 0);
    for (const Box& box : boxes) {
        for (const Target& target : targets) {
            SCOPED_TRACE(box.typed.toStdString() + " / " + target.name);
            QApplication::setActiveWindow(form.get());
            QComboBox* combo = (*form).*box.combo;
            form->RadioGroup_WriteEeprom->SetItemIndex(0);
            dialogs.questions.clear();
            combo->lineEdit()->setFocus();
            Type(combo, box.completer, box.typed);
            QCoreApplication::processEvents();  // the popup's own show and activation
            ASSERT_TRUE(box.completer->popup()->isVisible());
            ASSERT_FALSE(target.done());

            QWidget* widget = target.widget();
            const QPoint at = widget->mapTo(form.get(), widget->rect().center());
            ASSERT_FALSE(box.completer->popup()->geometry().contains(form->mapToGlobal(at)))
                << "the target lies under the popup";
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
            EXPECT_FALSE(box.completer->popup()->isVisible());
            EXPECT_TRUE(target.done());
            EXPECT_EQ(combo->currentText(), box.typed) << "the typed text stays";
        }
    }
}

// A text typed into a box that equals an item's whole text is typed text,
// as any other, however the user leaves the box: with Return (with the
// completion popup open over it or not), Tab, or a click elsewhere. No item
// is selected, the id is cut from the typed text, the part chosen last stays
// the part, the settings keep the text under its name with -1 as its index,
// and the next start brings it back as typed text. Only a pick from the list
// or from the popup selects an item.
TEST_F(DesktopAidsTest, ATypedTextEqualToAnItemStaysTypedTextHoweverTheBoxIsLeft)
{
    auto itemText = [](QComboBox* combo, const QString& id) {
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i).section(QLatin1Char(' '), 0, 0) == id)
                return combo->itemText(i);
        return QString();
    };
    struct Box {
        const char* name;
        QComboBox* combo;
        QCompleter* completer;
        const char* indexKey;
        const char* nameKey;
        QString typed;
        bool offered;          // the completion popup is open over the box when it is left
        std::string* chosen;   // ProgrammerId, PortName or PartId
        std::string expected;  // what that becomes
    };
    const Box boxes[] = {
        {"port lpt1", form->ComboBox_Port, aids.ports, "port", "portname", QStringLiteral("lpt1"), false,
         &velmora::PortName, "lpt1"},
        {"port usb", form->ComboBox_Port, aids.ports, "port", "portname", QStringLiteral("usb"), true,
         &velmora::PortName, "usb"},
        {"programmer", form->ComboBox_PgmType, aids.programmers, "programmer", "programmername",
         itemText(form->ComboBox_PgmType, QStringLiteral("avrisp2")), true, &velmora::ProgrammerId, "avrisp2"},
        {"programmer in capitals", form->ComboBox_PgmType, aids.programmers, "programmer", "programmername",
         itemText(form->ComboBox_PgmType, QStringLiteral("usbasp")).toUpper(), true, &velmora::ProgrammerId,
         "USBASP"},
        {"part", form->ComboBox_McuType, aids.parts, "part", "partname",
         itemText(form->ComboBox_McuType, QStringLiteral("m8")), true, &velmora::PartId, "m8"},
    };
    struct Leave {
        const char* name;
        std::function<void()> act;
    };
    // Keys and clicks go to the window as the window system delivers them:
    // with the popup open, Qt hands them to the popup first.
    const Leave leaves[] = {
        {"Return", [this] { QTest::keyClick(form->windowHandle(), Qt::Key_Return); }},
        {"Tab", [this] { QTest::keyClick(form->windowHandle(), Qt::Key_Tab); }},
        {"a click elsewhere",
         [this] {
             const QPoint at = form->Edit_AddUserParams->mapTo(form.get(), form->Edit_AddUserParams->rect().center());
             QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, at);
         }},
    };
    form->move(0, 0);
    // The part chosen last, by a pick: m328p.
    const int m328p = form->ComboBox_McuType->findText(itemText(form->ComboBox_McuType, QStringLiteral("m328p")));
    ASSERT_GE(m328p, 0);
    form->ComboBox_McuType->setCurrentIndex(m328p);
    emit form->ComboBox_McuType->activated(m328p);
    const velmora::PartMemoryInfo* picked = velmora::CurrentPart;
    ASSERT_NE(picked, nullptr);

    for (const Box& box : boxes) {
        ASSERT_FALSE(box.typed.isEmpty()) << box.name;
        ASSERT_GE(box.combo->findText(box.typed, Qt::MatchFixedString), 0) << box.name << ": an item's text";
        for (const Leave& leave : leaves) {
            SCOPED_TRACE(std::string(box.name) + " / " + leave.name);
            QApplication::setActiveWindow(form.get());
            box.combo->lineEdit()->setFocus();
            Type(box.combo, box.completer, box.typed);
            QCoreApplication::processEvents();
            ASSERT_EQ(box.completer->popup()->isVisible(), box.offered);
            leave.act();
            QCoreApplication::processEvents();

            EXPECT_FALSE(box.completer->popup()->isVisible());
            EXPECT_EQ(box.combo->currentIndex(), -1);
            EXPECT_EQ(box.combo->currentText(), box.typed);
            EXPECT_EQ(*box.chosen, box.expected);
            EXPECT_EQ(velmora::CurrentPart, picked) << "only a pick changes the part";
            EXPECT_EQ(form->Label_CommandLine1->text().toStdString(),
                      "avrdude.exe -c " + velmora::ProgrammerId + " -P " + velmora::PortName + " -p " +
                          velmora::PartId);
        }

        ASSERT_TRUE(form->Logic().FormClose());
        {
            velmora::SettingsFile settings(folder.WithSeparator() + "velmora.ini");
            EXPECT_EQ(settings.ReadInteger("Settings", box.indexKey, 99), -1) << box.name;
            EXPECT_EQ(settings.ReadString("Settings", box.nameKey, ""), box.typed.toStdString()) << box.name;
        }
        // The next start, as a new process: the text comes back typed.
        velmora::ResetSelections();
        ASSERT_TRUE(form->FormCreate(folder.WithSeparator() + "velmora"));
        EXPECT_EQ(box.combo->currentIndex(), -1) << box.name;
        EXPECT_EQ(box.combo->currentText(), box.typed) << box.name;
        EXPECT_EQ(*box.chosen, box.expected) << box.name;
        if (box.combo == form->ComboBox_McuType) {
            EXPECT_EQ(velmora::CurrentPart, nullptr) << "no part picked in this session";
            // With no part item selected "?" has nothing to show.
            dialogs.messages.clear();
            form->Button_McuInfoClick();
            EXPECT_TRUE(dialogs.messages.empty());
        }
        // Back to the part picked, for the next box.
        form->ComboBox_McuType->setCurrentIndex(m328p);
        emit form->ComboBox_McuType->activated(m328p);
        picked = velmora::CurrentPart;
    }
}

TEST_F(DesktopAidsTest, WithNoSerialPortsTypingStaysPlainTyping)
{
    ports.ports.clear();
    Type(form->ComboBox_Port, aids.ports, QStringLiteral("lpt1"));
    EXPECT_GT(ports.asked, 0);
    EXPECT_TRUE(Offered(aids.ports).isEmpty());
    EXPECT_EQ(velmora::PortName, "lpt1");
}

// Drags as the window system delivers them to the grid's viewport.
bool Drop(HexGridView* grid, QMimeData& data)
{
    const QPoint centre = grid->viewport()->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(centre), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drop);
    return drop.isAccepted();
}

TEST_F(DesktopAidsTest, AFileDroppedOntoAGridNamesThatGridsFileAndLoadsNothing)
{
    const std::filesystem::path image = folder.Path() / "sub dir" / "blink.hex";
    std::filesystem::create_directories(image.parent_path());
    std::ofstream(image) << ":0400000001020304F2\n:00000001FF\n";
    const QString path = QString::fromStdString(image.string());

    struct Row {
        HexGridView* TFormMain::*grid;
        QLineEdit* TFormMain::*box;
        QLineEdit* TFormMain::*otherBox;
        velmora::MemoryBuffer* buffer;
    };
    const Row rows[] = {
        {&TFormMain::StringGrid_FLASH, &TFormMain::Edit_FlashFileName, &TFormMain::Edit_EepromFileName,
         &velmora::FlashBuffer},
        {&TFormMain::StringGrid_EEPROM, &TFormMain::Edit_EepromFileName, &TFormMain::Edit_FlashFileName,
         &velmora::EepromBuffer},
    };
    for (const Row& row : rows) {
        QLineEdit* box = (*form).*row.box;
        const QString other = ((*form).*row.otherBox)->text();
        const auto loaded = row.buffer->loadedLength;

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        EXPECT_TRUE(Drop((*form).*row.grid, data));
        EXPECT_EQ(box->text(), path);
        EXPECT_EQ(box->toolTip(), path);
        EXPECT_EQ(((*form).*row.otherBox)->text(), other);
        EXPECT_EQ(row.buffer->loadedLength, loaded);

        // Not a local file, or more than one: refused, the box keeps its name.
        QMimeData web;
        web.setUrls({QUrl(QStringLiteral("https://velmora.example/blink.hex"))});
        QMimeData two;
        two.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path + QStringLiteral(".2"))});
        QMimeData text;
        text.setText(path);
        for (QMimeData* refused : {&web, &two, &text}) {
            EXPECT_FALSE(Drop((*form).*row.grid, *refused));
            EXPECT_EQ(box->text(), path);
        }
    }
}

TEST_F(DesktopAidsTest, AFileDroppedOntoAnOpenCellEditorNamesTheFileAndLeavesTheCell)
{
    // Bytes in the grid, so a cell can be edited.
    const QString path = QString::fromStdString((folder.Path() / "image.bin").string());
    std::ofstream(path.toStdString(), std::ios::binary) << std::string(64, '\x5a');
    form->Edit_FlashFileName->setText(path);
    form->Button_RdFlashClick();
    ASSERT_EQ(velmora::FlashBuffer.loadedLength, 64);
    form->Edit_FlashFileName->setText(QStringLiteral("other.hex"));

    HexGridView* grid = form->StringGrid_FLASH;
    const QModelIndex cell = grid->model()->index(1, 1);
    grid->setCurrentIndex(cell);
    static_cast<QAbstractItemView*>(grid)->edit(cell);
    QLineEdit* editor = nullptr;
    for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>())
        if (candidate->isVisible())
            editor = candidate;
    ASSERT_NE(editor, nullptr);
    const QString before = editor->text();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    data.setText(path);
    const QPoint centre = editor->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(form->Edit_FlashFileName->text(), path);
    EXPECT_EQ(editor->text(), before);
}

TEST_F(DesktopAidsTest, AFileBoxShowsTheFullPathOfItsNameAsItsTooltip)
{
    // The start-up restored "flash.hex": a name in the program's folder.
    EXPECT_EQ(form->Edit_FlashFileName->toolTip(), QString::fromStdString((folder.Path() / "flash.hex").string()));
    EXPECT_EQ(form->Edit_EepromFileName->toolTip(),
              QString::fromStdString((folder.Path() / "eeprom.eep").string()));
    form->Edit_FlashFileName->setText(QStringLiteral("/tmp/x/../images/a.bin"));
    EXPECT_EQ(form->Edit_FlashFileName->toolTip(), QStringLiteral("/tmp/images/a.bin"));
    form->Edit_FlashFileName->setText(QString());
    EXPECT_TRUE(form->Edit_FlashFileName->toolTip().isEmpty());
}

TEST_F(DesktopAidsTest, WhileARunWaitsTheWindowIsBusyAndAClickOnTheIndicatorOrEscapeStopsIt)
{
    EXPECT_TRUE(form->Shape_Indicator->toolTip().isEmpty());
    // Outside a run Escape is the controls' own and stops nothing.
    QApplication::setActiveWindow(form.get());
    velmora::WaitTicks = 3;
    QTest::keyClick(form->Edit_AddUserParams, Qt::Key_Escape);
    EXPECT_EQ(velmora::WaitTicks, 3);

    struct Stop {
        const char* name;
        std::function<void()> act;
    };
    const Stop stops[] = {
        {"a click on the indicator", [&] { QTest::mouseClick(form->Shape_Indicator, Qt::LeftButton); }},
        {"Escape on a button", [&] { QTest::keyClick(form->Button_RdFlash, Qt::Key_Escape); }},
        {"Escape in a list", [&] { QTest::keyClick(form->ComboBox_McuType, Qt::Key_Escape); }},
        {"Escape in a file box", [&] { QTest::keyClick(form->Edit_FlashFileName, Qt::Key_Escape); }},
        {"Escape in the log", [&] { QTest::keyClick(form->Memo_Log, Qt::Key_Escape); }},
        {"Escape in a grid", [&] { QTest::keyClick(form->StringGrid_FLASH, Qt::Key_Escape); }},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        ScriptedToolLauncher::Run hanging;
        hanging.stderrText = "avrdude.exe: reading signature memory:\n";
        hanging.hang = true;
        launcher.script.push_back(hanging);
        launcher.stops = 0;
        int calls = 0;  // of the event processing
        dialogs.onProcessEvents = [&] {
            if (++calls != 2)
                return;
            EXPECT_EQ(form->cursor().shape(), Qt::BusyCursor);
            EXPECT_EQ(form->Shape_Indicator->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(form->Shape_Indicator->toolTip(),
                      QStringLiteral("Click or press Escape to stop waiting for avrdude"));
            // The window answers during the wait: the click or the key ends it.
            QApplication::setActiveWindow(form.get());
            stop.act();
        };
        form->Button_CalibSigClick();
        dialogs.onProcessEvents = nullptr;

        EXPECT_EQ(calls, 2) << "the wait ended in the pass it was stopped in";
        EXPECT_GE(velmora::WaitTicks, velmora::kPassLimit);
        EXPECT_EQ(launcher.stops, 1);
        EXPECT_NE(form->cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(form->Shape_Indicator->toolTip().isEmpty());
    }
}

}  // namespace
