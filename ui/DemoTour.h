#pragma once

#include <ostream>
#include <string>

#include "ui/ModalRun.h"

class VelmoraWindows;

// The demo as a short tour, for a machine without a display: the real
// windows on a virtual display go through About, the main window,
// AutoDetect, Read Flash from the chip and the fuse dialog, and each step
// leaves a picture in the tour's folder. Nothing is written to the chip.

// Runs the tour over created windows and closes the main window at its end.
// Prints each picture's path to `out`; false when a step failed (its
// picture may still be there).
[[nodiscard]] bool RunDemoTour(VelmoraWindows& windows, const std::string& folder, std::ostream& out);

// How the tour answers the message boxes and questions nobody sits in front
// of: the text goes to `out`, every question is a No, every file dialog is
// cancelled, so the tour never waits for a click.
[[nodiscard]] ModalRun TourAnswers(std::ostream& out);
