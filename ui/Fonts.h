#pragma once

#include <QFont>

// The two fonts the windows were designed with, or the nearest the platform
// offers: both at 11 pixels, so the designed sizes still fit the text.

// Labels, buttons, lists: "MS Sans Serif", else the platform's sans-serif.
QFont VelmoraUiFont();

// The hex grids: "Courier New", else the platform's monospace.
QFont VelmoraGridFont();
