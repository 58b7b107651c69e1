#pragma once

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

private:
    double timeScale_;
};
