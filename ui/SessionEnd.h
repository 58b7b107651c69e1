#pragma once

#include <functional>

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (the session ending, a Ctrl+C in the terminal)
// into an ordinary close of the main window, so the settings are written and
// the exchange files removed as after a click on the close box. The signal
// handler only writes a byte into a pipe; the close runs in the event loop.
//
// A signal that arrives while Velmora starts waits until the windows exist:
// a parent that blocks the signals before starting Velmora can send one at
// once and Velmora closes as soon as it is up.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    explicit SessionEnd(std::function<void()> close, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Holds the signals back until Ready.
    static void BlockSignals();
    // The windows exist: let the signals in (one held back arrives now).
    void Ready();

private:
    void Drain();

    std::function<void()> close_;
    QSocketNotifier* notifier_ = nullptr;
};
