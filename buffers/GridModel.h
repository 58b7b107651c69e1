#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// Told when the grid's content changes, so a view can repaint.
class GridObserver {
public:
    virtual ~GridObserver() = default;
    // Rows, columns or many cells changed: the view rereads everything.
    virtual void GridReset() = 0;
    // One cell's text changed.
    virtual void CellChanged(int column, int row) = 0;
};

// The texts of a hex grid without a widget: 18 columns (row labels, 16 byte
// columns, the text view) and a row count. Byte cells and text views are
// computed on request from a copy of the bytes shown at the last fill, so a
// full Flash image (16,384 rows) costs its bytes and nothing per cell; only
// texts written into single cells (an edit in progress, a rewritten text view)
// are stored.
class GridModel {
public:
    static constexpr int kColumnCount = 18;
    static constexpr int kTextViewColumn = 17;

    explicit GridModel(int rowCount);

    [[nodiscard]] int ColCount() const { return kColumnCount; }
    [[nodiscard]] int RowCount() const { return rowCount_; }
    void SetRowCount(int rowCount);

    [[nodiscard]] std::string Cell(int column, int row) const;
    void SetCell(int column, int row, const std::string& text);

    [[nodiscard]] int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    void SetObserver(GridObserver* observer) { observer_ = observer; }

    // --- used by the grid operations (HexGrid.h) ---
    // Forget every stored and computed text of the given columns.
    void ClearColumns(int firstColumn, int lastColumn);
    // Show these bytes from row 1, 16 to a row, with their text views.
    void ShowBytes(const std::uint8_t* bytes, std::int32_t count);
    // Labels: corner text, "0".."F" in row 0, row labels in column 0,
    // "text view" over the last column.
    void ShowHeaders(const std::string& cornerText);

private:
    void NotifyReset();
    void NotifyCell(int column, int row);

    int rowCount_;
    std::vector<int> columnWidths_;
    std::vector<std::uint8_t> shownBytes_;  // bytes of the last fill
    bool headersShown_ = false;
    bool byteCellsShown_ = false;
    std::string cornerText_;
    std::map<std::pair<int, int>, std::string> storedCells_;  // (column, row) -> text
    GridObserver* observer_ = nullptr;
};

}  // namespace velmora
