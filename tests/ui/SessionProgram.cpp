// Velmora as the program runs it (RunVelmora: its windows, the session's end
// on SIGTERM and SIGINT, the real launcher) on the program folder given as
// the first argument. With "read" as the second, a Read Flash from the chip
// starts once the windows exist. The session tests start it as a process of
// its own and end it by a signal.

#include <string>

#include <QApplication>
#include <QMetaObject>
#include <QPushButton>

#include "ui/Application.h"
#include "ui/SessionEnd.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[])
{
    SessionEnd::BlockSignals();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    if (argc < 3)
        return 2;
    const bool read = std::string(argv[2]) == "read";
    return RunVelmora(application, std::string(argv[1]) + "/velmora", [read](VelmoraWindows& windows) {
        if (!read)
            return;
        TFormMain* main = windows.FormMain();
        main->RadioGroup_ReadFlash->SetItemIndex(1);  // from Chip
        QMetaObject::invokeMethod(main->Button_RdFlash, &QPushButton::click, Qt::QueuedConnection);
    });
}
