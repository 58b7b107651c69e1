// Takes the picture of what a user sees after a fuse write took the chip's
// reset pin: the ISP board (tests/board, velmora_sim_board --isp) with
// Debian's avrdude 7.1, RSTDISBL programmed by a direct run, then
// AutoDetect in the real main window, its log with the hints and the
// failure box. Run it on a real (or virtual) X display: scripts/screenshots.sh.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "screenshots/ScreenshotSupport.h"
#include "tests/board/SimulatedBoard.h"
#include "tests/support/FakeMainView.h"
#include "tests/support/ProgramFolder.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventLoop.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    velmora::testing::ProgramFolder folder(ReadWhole("/etc/avrdude.conf"), /*withTool=*/false);
    std::filesystem::create_symlink("/usr/bin/avrdude", folder.Path() / "avrdude.exe");
    velmora::testing::SimulatedBoard board(folder.Path() / "board", velmora::testing::BootLoader::Isp);
    const std::string direct = "-c stk500v1 -b 19200 -P " + board.Port() + " -p m328p -q ";
    if (velmora::testing::RunAvrdudeDirectly(direct + "-U hfuse:w:0x59:m", (folder.Path() / "brick.log").string()) !=
        0) {
        std::cerr << "the fuse write failed:\n" << ReadWhole((folder.Path() / "brick.log").string()) << board.Log();
        return 1;
    }

    velmora::testing::FakeMainView dialogs;
    QtEventLoop events(0.05);
    velmora::PosixToolLauncher launcher;
    VelmoraWindows windows(dialogs, events, launcher);
    if (!windows.Create(folder.WithSeparator() + "velmora"))
        return 1;
    QTest::mouseClick(windows.FormAbout()->Button1, Qt::LeftButton);
    TFormMain* main = windows.FormMain();
    main->ComboBox_PgmType->setCurrentIndex(
        main->ComboBox_PgmType->findText(QStringLiteral("stk500v1"), Qt::MatchStartsWith));
    main->ComboBox_PgmTypeChange();
    main->ComboBox_Port->setCurrentIndex(-1);
    main->ComboBox_Port->setEditText(QString::fromStdString(board.Port()));
    main->ComboBox_PortChange();
    main->ComboBox_McuType->setCurrentIndex(main->ComboBox_McuType->findText(QStringLiteral("m328p "),
                                                                            Qt::MatchStartsWith));
    main->ComboBox_McuTypeChange();
    main->Edit_AddUserParams->setText(QStringLiteral("-b 19200"));
    QTest::mouseClick(main->Button_AutoDetect, Qt::LeftButton);
    if (dialogs.messageDetails.empty() || dialogs.messageDetails.back().empty()) {
        std::cerr << "AutoDetect did not fail with a hint\n";
        return 1;
    }
    bool ok = velmora::testing::SaveWindow(main, out + QStringLiteral("/bricked-autodetect.png"));

    // The same failure's box, as the window shows it.
    QtDialogs real;
    real.SetParentWindow(main);
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            ok = false;
            return;
        }
        ok = velmora::testing::SaveWindow(box, out + QStringLiteral("/bricked-autodetect-box.png")) && ok;
        box->close();
    });
    real.ShowMessageWithDetails(dialogs.messages.back(), dialogs.messageDetails.back());
    return ok ? 0 : 1;
}
