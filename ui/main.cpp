#include <QApplication>

#include "app/ProgramPath.h"
#include "ui/Application.h"
#include "ui/SessionEnd.h"

int main(int argc, char* argv[])
{
    // Held back until the windows can close in order (and before Qt starts
    // threads, which inherit the mask and so never take the signals).
    SessionEnd::BlockSignals();
    QApplication application(argc, argv);
    // The About window stands for the application; closing the main window
    // closes it, and that ends the program.
    application.setQuitOnLastWindowClosed(false);
    return RunVelmora(application, velmora::ExecutablePath());
}
