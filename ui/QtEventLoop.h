#pragma once

#include <chrono>

#include "seams/EventLoop.h"

// Processes Qt events and sleeps. While a pause runs, the windows repaint
// but user input waits for the next ProcessEvents, so a click on the
// indicator is seen exactly where the run looks for it.
class QtEventLoop : public velmora::EventLoop {
public:
    // timeScale shortens every pause (window tests run the 600 ms passes faster).
    explicit QtEventLoop(double timeScale = 1.0) : timeScale_(timeScale) {}

    void ProcessEvents() override;
    void Pause(int milliseconds) override;
    // The steady clock since this loop was made, in the scaled time of its
    // pauses.
    std::int64_t Milliseconds() override;
    void PauseUntil(std::int64_t deadline) override;

private:
    using Clock = std::chrono::steady_clock;
    // Processes what the windows need (paints, not input) in slices of at
    // most 10 ms until the real time `until`.
    void WaitUntil(Clock::time_point until);

    double timeScale_;
    Clock::time_point start_ = Clock::now();
};
