#include "ui/Application.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>

#include "tool/LibSerialPortSource.h"
#include "tool/PosixToolLauncher.h"
#include "ui/DesktopAids.h"
#include "ui/QtDialogs.h"
#include "ui/QtEventLoop.h"
#include "ui/SessionEnd.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/ModernFuseForm.h"
#include "ui/Unit3.h"

VelmoraWindows::VelmoraWindows(velmora::Dialogs& dialogs, velmora::EventLoop& events,
                               velmora::ToolLauncher& launcher)
    : dialogs_(dialogs), events_(events), launcher_(launcher),
      ports_(std::make_unique<velmora::LibSerialPortSource>())
{
}

VelmoraWindows::~VelmoraWindows()
{
    // The main window's logic refers to the dialog: let it go first.
    if (main_) {
        main_->Logic().SetLockFuseDialog(nullptr);
        main_->Logic().SetModernFuseDialog(nullptr);
    }
}

bool VelmoraWindows::Create(const std::string& executablePath)
{
    about_ = std::make_unique<TFormAbout>();
    about_->show();

    main_ = std::make_unique<TFormMain>(dialogs_, events_, launcher_);
    if (!main_->FormCreate(executablePath))
        return false;
    AttachDesktopAids(*main_, *ports_);
    // The failure hints name the serial ports that exist.
    main_->Logic().SetSerialPortSource(ports_.get());
    about_->SetMainWindow(main_.get());
    main_->SetOnClosed([this] { about_->close(); });

    lockFuse_ = std::make_unique<TFormLockFuse>();
    main_->Logic().SetLockFuseDialog(lockFuse_.get());
    modernFuses_ = std::make_unique<TFormModernFuses>(main_.get());
    main_->Logic().SetModernFuseDialog(modernFuses_.get());
    return true;
}

namespace {

// Once the session ends no box or dialog waits for an answer: each returns
// at once as closed (No, Cancel), so nothing holds the close up.
int Unanswered(QDialog&) { return QDialog::Rejected; }

// Every modal dialog and popup on the screen, closed as Escape closes it; a
// box over a dialog goes with it.
void CloseWhatWaits()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isModal())
            widget->close();
    }
}

}  // namespace

int RunVelmora(QApplication& application, const std::string& executablePath,
               const std::function<void(VelmoraWindows&)>& ready)
{
    QtDialogs dialogs;
    QtEventLoop events;
    velmora::PosixToolLauncher launcher;
    try {
        VelmoraWindows windows(dialogs, events, launcher);
        bool created = false;
        bool ending = false;
        // A termination signal ends Velmora in every state: the boxes on the
        // screen close and no new one waits, a run stops as a cancel does,
        // and the main window closes, writing what settings it can. A signal
        // during the start-up closes its box and ends Velmora once the
        // windows exist.
        SessionEnd sessionEnd([&] {
            ending = true;
            dialogs.SetModalRun(Unanswered);
            if (TFormLockFuse* fuses = windows.FormLockFuse())
                fuses->SetModalRun(Unanswered);
            CloseWhatWaits();
            if (created)
                windows.FormMain()->EndSession();
        });
        sessionEnd.Ready();
        created = windows.Create(executablePath);
        if (!created)
            return 1;
        dialogs.SetParentWindow(windows.FormMain());
        if (ending) {
            windows.FormLockFuse()->SetModalRun(Unanswered);
            windows.FormMain()->EndSession();
        } else if (ready) {
            ready(windows);
        }
        application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"), QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
