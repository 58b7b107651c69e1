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

int RunVelmora(QApplication& application, const std::string& executablePath)
{
    QtDialogs dialogs;
    QtEventLoop events;
    velmora::PosixToolLauncher launcher;
    try {
        VelmoraWindows windows(dialogs, events, launcher);
        bool created = false;
        SessionEnd sessionEnd([&windows, &created] {
            // A box on the screen first (it may be the start-up check's), then the window.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            if (created)
                QMetaObject::invokeMethod(windows.FormMain(), &QWidget::close, Qt::QueuedConnection);
        });
        sessionEnd.Ready();
        created = windows.Create(executablePath);
        if (!created)
            return 1;
        dialogs.SetParentWindow(windows.FormMain());
        application.exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"), QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
