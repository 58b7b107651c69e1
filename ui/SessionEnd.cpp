#include "ui/SessionEnd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!write(pipeFds[1], &byte, 1);
    errno = saved;
}

sigset_t SignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kSignals)
        sigaddset(&set, signal);
    return set;
}

}  // namespace

SessionEnd::SessionEnd(std::function<void()> close, QObject* parent) : QObject(parent), close_(std::move(close))
{
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

SessionEnd::~SessionEnd()
{
    if (notifier_ == nullptr)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SessionEnd::BlockSignals()
{
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SessionEnd::Ready()
{
    const sigset_t set = SignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void SessionEnd::Drain()
{
    char bytes[16];
    bool signalled = false;
    while (read(pipeFds[0], bytes, sizeof bytes) > 0)
        signalled = true;
    if (signalled && close_)
        close_();
}
