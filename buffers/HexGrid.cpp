#include "buffers/HexGrid.h"

#include <algorithm>

#include "base/HexDigits.h"
#include "buffers/GridModel.h"

namespace velmora {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kBytesPerRow = 16;

std::string HexByte(std::uint8_t b)
{
    return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

// Offset of the byte a cell shows; wide so that no row number overflows.
std::int64_t CellOffset(int column, int row)
{
    return static_cast<std::int64_t>(row) * kBytesPerRow + column - 17;
}

bool IsByteCell(int column, int row)
{
    return column >= 1 && column <= kBytesPerRow && row >= 1;
}

// Editing a cell outside the loaded bytes would put a byte into the array
// that the grid does not show and a save does not write.
bool EditableCell(const MemoryBuffer& buffer, int column, int row)
{
    if (!IsByteCell(column, row))
        return false;
    const std::int64_t offset = CellOffset(column, row);
    return offset < buffer.loadedLength && offset < buffer.capacity && buffer.bytes != nullptr;
}

}  // namespace

void InitGridHeaders(MemoryBuffer& buffer)
{
    GridModel* grid = buffer.grid;
    if (!grid)
        return;
    grid->BeginUpdate();
    grid->ClearColumns(1, grid->ColCount() - 1);
    grid->ShowHeaders(&buffer == &FlashBuffer ? "FLASH" : "EEPROM");
    grid->SetColumnWidth(0, 50);
    grid->SetColumnWidth(grid->ColCount() - 1, 118);
    grid->EndUpdate();
}

std::int32_t FillGrid(MemoryBuffer& buffer, std::int32_t n)
{
    if (!buffer.bytes || buffer.capacity <= 0)
        return 0;
    if (n <= 0) {
        n = 1;
        buffer.bytes[0] = 0xFF;
    }
    // A length past the array can only come from a caller's mistake; showing
    // it would read past the array.
    n = std::min(n, buffer.capacity);
    GridModel* grid = buffer.grid;
    if (!grid)
        return n;
    grid->BeginUpdate();
    grid->ClearColumns(0, grid->ColCount() - 1);
    grid->SetRowCount((n + 15) / 16 + 1);
    InitGridHeaders(buffer);
    // The array outlives the grid and changes only through the calls that
    // keep the grid's bytes first: no copy of a whole image per fill.
    grid->ShowBytesInPlace(buffer.bytes, n);
    grid->EndUpdate();
    return n;
}

void ApplyCellEdit(MemoryBuffer& buffer, int column, int row, const std::string& text)
{
    if (!EditableCell(buffer, column, row))
        return;
    const auto offset = static_cast<std::size_t>(CellOffset(column, row));
    const std::size_t length = text.size();
    if (length == 0)
        return;

    GridModel* grid = buffer.grid;
    if (length >= 3) {
        if (grid)
            grid->SetCell(column, row, HexByte(buffer.bytes[offset]));
        return;
    }

    std::uint8_t value = 0;
    char shown = '.';
    if (text[0] == '\'') {
        if (length == 1)
            return;
        // A quoted character is shown as typed, even below 0x20.
        value = static_cast<std::uint8_t>(text[1]);
        shown = text[1];
    } else {
        const int d1 = HexDigitValue(text[0]);
        if (d1 < 0)
            return;
        if (length == 1) {
            value = static_cast<std::uint8_t>(d1);
        } else {
            const int d2 = HexDigitValue(text[1]);
            if (d2 < 0)
                return;
            value = static_cast<std::uint8_t>(d1 * 16 + d2);
        }
        shown = value >= 0x20 ? static_cast<char>(value) : '.';
    }

    if (grid)
        grid->NoteByteChange(static_cast<std::int64_t>(offset), buffer.bytes[offset], value);
    buffer.bytes[offset] = value;
    if (!grid)
        return;
    std::string view = grid->Cell(grid->ColCount() - 1, row);
    if (view.size() < static_cast<std::size_t>(kBytesPerRow))
        view.resize(kBytesPerRow, ' ');
    view[static_cast<std::size_t>(column - 1)] = shown;
    grid->SetCell(grid->ColCount() - 1, row, view);
}

void RefreshCell(MemoryBuffer& buffer)
{
    GridModel* grid = buffer.grid;
    const int column = buffer.lastEditedColumn;
    const int row = buffer.lastEditedRow;
    if (!grid || !buffer.bytes || !IsByteCell(column, row))
        return;
    // Only a cell that shows a byte is rewritten: an empty cell past the
    // image's end stays empty.
    const std::int64_t offset = CellOffset(column, row);
    if (offset >= buffer.capacity || offset >= grid->ShownByteCount())
        return;
    grid->SetCell(column, row, HexByte(buffer.bytes[offset]));
}

void GridGetEditText(MemoryBuffer& buffer, int column, int row)
{
    buffer.lastEditedColumn = column;
    buffer.lastEditedRow = row;
}

void GridSetEditText(MemoryBuffer& buffer, int column, int row, const std::string& text)
{
    // Typing outside the loaded bytes changes neither the array nor the cell.
    if (!EditableCell(buffer, column, row))
        return;
    if (buffer.grid)
        buffer.grid->SetCell(column, row, text);
    ApplyCellEdit(buffer, column, row, text);
}

bool GridSelectCell(MemoryBuffer& buffer, int column, int row)
{
    if (column != buffer.lastEditedColumn || row != buffer.lastEditedRow)
        RefreshCell(buffer);
    const int columns = buffer.grid ? buffer.grid->ColCount() : GridModel::kColumnCount;
    if (column < 1 || row < 1 || column >= columns - 1)
        return false;
    return CellOffset(column, row) < buffer.loadedLength;
}

}  // namespace velmora
