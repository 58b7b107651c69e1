#pragma once

namespace velmora {

// Fill colours of the round indicator on the main window. One convention for
// the whole program: button face before anything happened, yellow while a run
// or a save is in progress, lime for success, gray for a failure the tool
// reported, red for a failed file operation or auto-detection.
enum class IndicatorColour { ButtonFace, Yellow, Lime, Gray, Red };

// Outline of the indicator; it blinks between the two while a run waits.
enum class OutlineStyle { Clear, Solid };

}  // namespace velmora
