#pragma once

#include <cstdint>
#include <string>

#include "buffers/MemoryBuffer.h"

namespace velmora {

// Clears the byte and text-view columns and writes the labels, the corner
// text and the widths of the label and text-view columns.
void InitGridHeaders(MemoryBuffer& buffer);

// Shows the first n bytes (one byte 0xFF when n <= 0) and returns the length
// actually shown.
[[nodiscard]] std::int32_t FillGrid(MemoryBuffer& buffer, std::int32_t n);

// Parses the text of a cell's editor and stores the byte. Cells at or past
// the loaded length store nothing.
void ApplyCellEdit(MemoryBuffer& buffer, int column, int row, const std::string& text);

// Rewrites the last edited cell from the buffer as two hex digits, if that
// cell shows a byte.
void RefreshCell(MemoryBuffer& buffer);

// The three grid events, shared by both grids.
// The editor opens on a cell.
void GridGetEditText(MemoryBuffer& buffer, int column, int row);
// The editor's text changed (each keystroke, and once more on close): the
// cell takes the typed text and the byte follows it. Outside the loaded
// bytes neither changes.
void GridSetEditText(MemoryBuffer& buffer, int column, int row, const std::string& text);
// The user moves to a cell; false refuses the move (the text view, cells at
// or past the loaded length). The last edited cell is rewritten first
// unless it is the target, even when the move is then refused.
[[nodiscard]] bool GridSelectCell(MemoryBuffer& buffer, int column, int row);

}  // namespace velmora
