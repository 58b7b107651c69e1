// Takes the pictures of the completion popups for the README: the part box
// with "328" typed, the port box with the serial ports of a desktop that has
// an Arduino and a USB serial adapter plugged in, and the programmer box.
// The popups are windows of their own, so the screen is grabbed. Run it on a
// real (or virtual) X display: scripts/screenshots.sh.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedToolLauncher.h"
#include "ui/ComboCompleters.h"
#include "ui/DesktopAids.h"
#include "ui/Unit1.h"

namespace {

// What a desktop with two boards plugged in shows.
class DesktopPorts : public velmora::SerialPortSource {
public:
    std::vector<velmora::SerialPortInfo> ListPorts() override
    {
        return {{"/dev/ttyACM0", "Arduino Uno"}, {"/dev/ttyUSB0", "FT232R USB UART"}, {"/dev/ttyS0", ""}};
    }
};

std::string SystemCatalog()
{
    std::ifstream in("/etc/avrdude.conf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ShootPopup(TFormMain& form, QComboBox* combo, QCompleter* completer, const QString& typed, const QString& path)
{
    completer->popup()->hide();
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), typed);
    QTest::qWait(300);
    QWidget* popup = completer->popup();
    if (!popup->isVisible()) {
        std::cout << "no popup for " << typed.toStdString() << "\n";
        return false;
    }
    const QRect panel(form.Panel_Settings->mapToGlobal(QPoint(0, 0)), form.Panel_Settings->size());
    const QRect area = panel.united(popup->frameGeometry()).adjusted(-4, -4, 4, 4);
    QPixmap picture = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const bool saved = picture.save(path);
    std::cout << (saved ? "saved " : "could not save ") << path.toStdString() << " (" << picture.width() << "x"
              << picture.height() << ")\n";
    return saved;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // The lists of Debian's avrdude when it is installed, else the demo catalog.
    velmora::testing::ProgramFolder folder(std::filesystem::exists("/etc/avrdude.conf") ? SystemCatalog()
                                                                                         : std::string());
    velmora::testing::FakeMainView dialogs;
    velmora::testing::ScriptedToolLauncher launcher;
    DesktopPorts ports;
    TFormMain form(dialogs, dialogs, launcher);
    if (!form.FormCreate(folder.WithSeparator() + "velmora"))
        return 1;
    const MainWindowAids aids = AttachDesktopAids(form, ports);
    form.move(40, 40);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.activateWindow();

    bool ok = ShootPopup(form, form.ComboBox_McuType, aids.parts, QStringLiteral("328"),
                         out + QStringLiteral("/completer-parts.png"));
    ok = ShootPopup(form, form.ComboBox_Port, aids.ports, QStringLiteral("/dev/tty"),
                    out + QStringLiteral("/completer-ports.png")) && ok;
    ok = ShootPopup(form, form.ComboBox_PgmType, aids.programmers, QStringLiteral("usb"),
                    out + QStringLiteral("/completer-programmers.png")) && ok;
    return ok ? 0 : 1;
}
