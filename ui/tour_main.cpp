// velmora-tour: the demo without a display (scripts/run-demo.sh starts it on
// a virtual one). It lives in the demo folder beside velmora and the tool.

#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QTimer>

#include "app/ProgramPath.h"
#include "tool/PosixToolLauncher.h"
#include "ui/Application.h"
#include "ui/DemoTour.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventLoop.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    const std::string programFolder = velmora::FolderOf(velmora::ExecutablePath());
    const std::string pictures = argc > 1 ? std::string(argv[1]) : programFolder + "tour";

    // Every step ends on its own (a run that never answers ends after its
    // passes); this bounds the whole tour all the same.
    constexpr int kTourLimitMs = 120000;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] {
        std::cerr << "The tour did not end within " << kTourLimitMs / 1000 << " s and stops.\n";
        std::_Exit(2);
    });
    limit.start(kTourLimitMs);

    QtDialogs dialogs;
    dialogs.SetModalRun(TourAnswers(std::cout));
    QtEventLoop events;
    velmora::PosixToolLauncher launcher;
    VelmoraWindows windows(dialogs, events, launcher);
    // The tour is Velmora in its demo folder: the same settings, the same tool.
    if (!windows.Create(programFolder + "velmora"))
        return 1;
    return RunDemoTour(windows, pictures, std::cout) ? 0 : 1;
}
