#include <QApplication>

#include "app/ProgramPath.h"
#include "ui/Application.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // The About window stands for the application; closing the main window
    // closes it, and that ends the program.
    application.setQuitOnLastWindowClosed(false);
    return RunVelmora(application, velmora::ExecutablePath());
}
