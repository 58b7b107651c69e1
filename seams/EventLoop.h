#pragma once

#include <cstdint>

namespace velmora {

// What long operations need of the window system's event loop and the clock.
// Qt's implementation processes events and really sleeps; the test one
// records the calls and returns at once, so 250 passes take milliseconds.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Handle every pending window event, user input included (a click on the
    // indicator is seen here).
    virtual void ProcessEvents() = 0;

    // Wait the given number of milliseconds. The windows keep repainting, but
    // user input waits for the next ProcessEvents.
    virtual void Pause(int milliseconds) = 0;

    // A clock that only runs forward, in milliseconds from a start of its
    // own: a run counts the deadlines of its passes on it.
    [[nodiscard]] virtual std::int64_t Milliseconds() = 0;

    // Waits as Pause does until the clock reads `deadline`; returns at once
    // when it has passed.
    virtual void PauseUntil(std::int64_t deadline)
    {
        const std::int64_t left = deadline - Milliseconds();
        if (left > 0)
            Pause(static_cast<int>(left));
    }
};

}  // namespace velmora
