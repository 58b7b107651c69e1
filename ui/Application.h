#pragma once

#include <functional>
#include <memory>
#include <string>

class QApplication;
class TFormAbout;
class TFormMain;
class TFormLockFuse;
class TFormModernFuses;
class QtDialogs;
class QtEventLoop;
namespace velmora {
class Dialogs;
class EventLoop;
class SerialPortSource;
class ToolLauncher;
}  // namespace velmora

// The windows in the order the program creates them: the About window first
// (it stands for the application), the main window, whose creation runs the
// start-up sequence, then the hidden fuse dialogs (the classic one, and the
// one for UPDI and TPI parts).
class VelmoraWindows {
public:
    VelmoraWindows(velmora::Dialogs& dialogs, velmora::EventLoop& events, velmora::ToolLauncher& launcher);
    ~VelmoraWindows();

    // Creates the windows. False when the main window's start-up found the
    // tool's files missing: the program then ends with exit code 1.
    [[nodiscard]] bool Create(const std::string& executablePath);

    TFormAbout* FormAbout() const { return about_.get(); }
    TFormMain* FormMain() const { return main_.get(); }
    TFormLockFuse* FormLockFuse() const { return lockFuse_.get(); }
    TFormModernFuses* FormModernFuses() const { return modernFuses_.get(); }

private:
    velmora::Dialogs& dialogs_;
    velmora::EventLoop& events_;
    velmora::ToolLauncher& launcher_;
    std::unique_ptr<velmora::SerialPortSource> ports_;
    std::unique_ptr<TFormAbout> about_;
    std::unique_ptr<TFormMain> main_;
    std::unique_ptr<TFormLockFuse> lockFuse_;
    std::unique_ptr<TFormModernFuses> modernFuses_;
};

// The program: windows, message loop, exit code. `ready` runs once the
// windows exist, before the message loop (tests start an operation there).
int RunVelmora(QApplication& application, const std::string& executablePath,
               const std::function<void(VelmoraWindows&)>& ready = {});
