#pragma once

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include "seams/EventLoop.h"
#include "tool/ToolLauncher.h"

namespace velmora::testing {

// Qt's events for window tests against the stand-in tool, which always ends
// by itself: a pause processes events until the tool has ended (for at most
// a minute) instead of sleeping a share of its length, so a run is judged in
// the pass after the tool's end however slowly a loaded machine runs it, and
// its passes never run out first.
class LoopUntilToolEnds : public EventLoop {
public:
    explicit LoopUntilToolEnds(ToolLauncher& launcher) : launcher_(launcher) {}

    void ProcessEvents() override { QCoreApplication::processEvents(); }

    // Counts what the pauses ask for, however long they really take.
    std::int64_t Milliseconds() override { return now_; }

    void Pause(int milliseconds) override
    {
        now_ += milliseconds;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (launcher_.Running() && std::chrono::steady_clock::now() < bound) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCoreApplication::processEvents();
    }

private:
    ToolLauncher& launcher_;
    std::int64_t now_ = 0;
};

}  // namespace velmora::testing
