// Takes the README's pictures of the safety nets: the warning before a
// risky fuse write, the question before a write into a boot loader's
// section, a failure hint in the run log, the chip history's list
// and the changed bytes in the grid. Run it on a real (or virtual) X
// display: scripts/screenshots.sh.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "buffers/HexGrid.h"
#include "buffers/MemoryBuffer.h"
#include "fuses/BitNames.h"
#include "fuses/BrickGuard.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "screenshots/ScreenshotSupport.h"
#include "tool/BootSectionTrap.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/ChipHistoryMenu.h"
#include "ui/HexGridModel.h"
#include "ui/HexGridView.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventLoop.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

using velmora::testing::ReportSaved;

bool Save(QWidget* window, const QString& path) { return velmora::testing::SaveWindow(window, path); }

// The screen around a widget, so that a tooltip over it shows too.
bool SaveScreen(QWidget* widget, const QString& path)
{
    QCoreApplication::processEvents();
    QTest::qWait(300);
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height());
    return ReportSaved(picture.save(path), path, picture);
}

class FixedPorts : public velmora::SerialPortSource {
public:
    std::vector<velmora::SerialPortInfo> ListPorts() override
    {
        return {{"/dev/ttyACM0", "Arduino Uno"}, {"/dev/ttyUSB0", "FT232R USB UART"}};
    }
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    velmora::testing::ProgramFolder folder;
    if (!velmora::testing::PutDemoProgramOnTheChip(folder, 700))
        return 1;

    velmora::testing::FakeMainView dialogs;
    QtEventLoop events(0.05);
    velmora::PosixToolLauncher launcher;
    VelmoraWindows windows(dialogs, events, launcher);
    if (!windows.Create(folder.WithSeparator() + "velmora"))
        return 1;
    QTest::mouseClick(windows.FormAbout()->Button1, Qt::LeftButton);
    TFormMain* main = windows.FormMain();
    FixedPorts ports;
    main->Logic().SetSerialPortSource(&ports);
    main->ComboBox_PgmType->setEditText(QStringLiteral("usbasp"));
    main->ComboBox_PgmTypeChange();
    QTest::mouseClick(main->Button_AutoDetect, Qt::LeftButton);

    // Reads and a write, so the history has something to list.
    main->RadioGroup_ReadFlash->SetItemIndex(1);
    main->RadioGroup_ReadEeprom->SetItemIndex(1);
    QTest::mouseClick(main->Button_RdEeprom, Qt::LeftButton);
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    dialogs.answers = {true};
    main->RadioGroup_WriteFlash->SetItemIndex(0);
    QTest::mouseClick(main->Button_WrFlash, Qt::LeftButton);
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);

    // Changed bytes: a few typed edits, the corner's tooltip shown.
    HexGridModel* model = main->StringGrid_FLASH->GridModel();
    const struct {
        int row, column;
        const char* text;
    } edits[] = {{4, 2, "00"}, {4, 3, "0C"}, {5, 5, "'V"}, {5, 6, "'M"}, {5, 7, "'R"}, {7, 9, "FF"}};
    for (const auto& edit : edits) {
        const QModelIndex index = model->index(edit.row, edit.column);
        model->EditorOpened(index);
        model->setData(index, QString::fromLatin1(edit.text), Qt::EditRole);
        velmora::RefreshCell(velmora::FlashBuffer);  // as moving on to the next cell does
    }
    QAbstractButton* corner = main->StringGrid_FLASH->CornerButton();
    QToolTip::showText(corner->mapToGlobal(corner->rect().center()), corner->toolTip(), corner);
    bool ok = SaveScreen(main, out + QStringLiteral("/changed-bytes.png"));
    QToolTip::hideText();

    // The history's list, from the right-click on the EEPROM grid.
    auto* menu = main->StringGrid_EEPROM->findChild<ChipHistoryMenu*>();
    menu->showDialog = [&](ChipHistoryDialog& dialog) {
        dialog.show();
        ok = Save(&dialog, out + QStringLiteral("/chip-history.png")) && ok;
        return false;
    };
    menu->LoadFromHistory();

    // A failure with its hint: a port that does not exist.
    main->ComboBox_PgmType->setEditText(QStringLiteral("arduino"));
    main->ComboBox_PgmTypeChange();
    main->ComboBox_Port->setCurrentIndex(-1);
    main->ComboBox_Port->setEditText(QStringLiteral("/dev/ttyUSB9"));
    main->ComboBox_PortChange();
    QTest::mouseClick(main->Button_RdFlash, Qt::LeftButton);
    ok = Save(main, out + QStringLiteral("/failure-hint.png")) && ok;
    const std::string hintDetails = dialogs.messageDetails.empty() ? std::string() : dialogs.messageDetails.back();

    // The warning before a risky fuse write, as the write shows it on an ATmega328P.
    velmora::SelectPartBitNames("m328p");
    std::array<std::uint8_t, velmora::kByteMemoryCount> before{0xFF, 0, 0, 0xFD, 0xD9, 0x62};
    std::array<std::uint8_t, velmora::kByteMemoryCount> after = before;
    after[velmora::kHfuseByte] = 0x59;  // RSTDISBL
    after[velmora::kLfuseByte] = 0xE0;  // CKDIV8 off, and an external clock
    QtDialogs real;
    real.SetParentWindow(main);
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            ok = false;
            return;
        }
        ok = Save(box, out + QStringLiteral("/guard-warning.png")) && ok;
        if (auto* message = qobject_cast<QMessageBox*>(box))
            message->button(QMessageBox::No)->click();
    });
    (void)real.AskWarning(velmora::BrickWarningText("m328p", before, after));

    // The question before a write of a read-back image through Optiboot.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            ok = false;
            return;
        }
        ok = Save(box, out + QStringLiteral("/boot-section-question.png")) && ok;
        box->close();
    });
    (void)real.AskChoice(velmora::BootSectionQuestion({0x7000, 0x7E00, 0x7FFF}, "ATmega328P", "arduino"),
                         velmora::kWriteBelowBootSection, velmora::kDoNotWrite);

    // The failure box of the run above, with its hints below the message.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || hintDetails.empty()) {
            ok = false;
            if (box != nullptr)
                box->close();
            return;
        }
        ok = Save(box, out + QStringLiteral("/failure-box.png")) && ok;
        box->close();
    });
    real.ShowMessageWithDetails(velmora::kRunFailedMessage, hintDetails);
    return ok ? 0 : 1;
}
