#pragma once

// What the programs that take the README's pictures share: saving a
// window's picture with a line saying so, and a demo program on the
// stand-in's simulated chip so the grids have something to show.

#include <QPixmap>
#include <QString>

class QWidget;

namespace velmora::testing {

class ProgramFolder;

// Prints "saved PATH (WxH)" or "could not save ..." and passes `saved` on.
bool ReportSaved(bool saved, const QString& path, const QPixmap& picture);

// The window's own picture, after its pending paints.
bool SaveWindow(QWidget* window, const QString& path);

// Writes `length` bytes of a recognisable demo text into the Flash of the
// stand-in's ATmega8 in `folder` (an m8 on usbasp), through the stand-in
// itself. False when the stand-in refused.
bool PutDemoProgramOnTheChip(const ProgramFolder& folder, int length);

}  // namespace velmora::testing
