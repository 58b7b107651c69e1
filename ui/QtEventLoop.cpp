#include "ui/QtEventLoop.h"

#include <algorithm>
#include <thread>

#include <QCoreApplication>

void QtEventLoop::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtEventLoop::Pause(int requested)
{
    WaitUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(requested * timeScale_)));
}

std::int64_t QtEventLoop::Milliseconds()
{
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start_;
    return static_cast<std::int64_t>(elapsed.count() / timeScale_);
}

void QtEventLoop::PauseUntil(std::int64_t deadline)
{
    WaitUntil(start_ + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double, std::milli>(static_cast<double>(deadline) * timeScale_)));
}

void QtEventLoop::WaitUntil(Clock::time_point until)
{
    // Sleeps to the very point, not by whole milliseconds: what a pause
    // overshoots, the pass after it has less to wait.
    constexpr auto kSlice = std::chrono::milliseconds(10);
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_until(std::min(until, Clock::now() + kSlice));
    }
}
