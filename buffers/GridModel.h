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

// Row counts of the two grids before anything is loaded, as on the form.
inline constexpr int kFlashGridInitialRows = 65;
inline constexpr int kEepromGridInitialRows = 5;
inline constexpr int kGridDefaultColumnWidth = 16;

// The texts of a hex grid without a widget: 18 columns (row labels, 16 byte
// columns, the text view) and a row count. Byte cells and text views are
// computed on request from the bytes shown at the last fill, so a full Flash
// image (16,384 rows) costs nothing per cell; only texts written into single
// cells (an edit in progress, a rewritten text view) are stored. The bytes
// are either a copy or, for an array that outlives the grid, read where they
// are until they are about to change.
//
// Texts are 8-bit: a text view holds the image's bytes 0x20..0xFF as they are.
class GridModel {
public:
    static constexpr int kColumnCount = 18;
    static constexpr int kTextViewColumn = 17;

    explicit GridModel(int rowCount);

    [[nodiscard]] int ColCount() const { return kColumnCount; }
    [[nodiscard]] int RowCount() const { return rowCount_; }
    // At least 1 (the label row). Rows that go away lose their texts.
    void SetRowCount(int rowCount);

    // Empty outside the grid.
    [[nodiscard]] std::string Cell(int column, int row) const;
    // Ignored outside the grid.
    void SetCell(int column, int row, const std::string& text);

    [[nodiscard]] int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    void SetObserver(GridObserver* observer) { observer_ = observer; }

    // Changes between BeginUpdate and the matching EndUpdate reach the
    // observer as one GridReset, so a fill does not reset the view six times.
    void BeginUpdate();
    void EndUpdate();

    // --- used by the grid operations (HexGrid.h) ---
    // Forget every stored and computed text of the given columns.
    void ClearColumns(int firstColumn, int lastColumn);
    // Show these bytes from row 1, 16 to a row, with their text views. Replaces
    // every byte cell and text view; only as many rows as the grid has are kept.
    void ShowBytes(const std::uint8_t* bytes, std::int32_t count);
    // The same without a copy: the grid reads the bytes in place until the
    // next fill. For an array that outlives the grid (a MemoryBuffer's); it
    // may change only through an edit reported to NoteByteChange, after
    // KeepShownBytes, or on the way to the next fill.
    void ShowBytesInPlace(const std::uint8_t* bytes, std::int32_t count);
    // Before bytes shown in place change other than by an edit: the grid
    // takes a copy, so it goes on showing them as they were.
    void KeepShownBytes();
    // Labels: corner text, "0".."F" in row 0, row labels in column 0,
    // "text view" over the last column.
    void ShowHeaders(const std::string& cornerText);

    // --- the changes since the last fill (the image last read from the chip
    // or loaded from a file) ---
    // True when `current`, the byte now at `offset`, differs from the byte
    // the last fill showed there. One compare: cheap enough for every paint.
    [[nodiscard]] bool ByteChanged(std::int64_t offset, std::uint8_t current) const
    {
        return offset >= 0 && static_cast<std::size_t>(offset) < shownCount_ &&
               shown_[static_cast<std::size_t>(offset)] != current;
    }
    // The byte at `offset` is about to go from `before` to `after`: keeps the
    // count of changed bytes without comparing the whole image (and the
    // bytes of the last fill, when they are shown in place).
    void NoteByteChange(std::int64_t offset, std::uint8_t before, std::uint8_t after);
    // How many bytes differ from the last fill; 0 after every fill.
    [[nodiscard]] std::int32_t ChangedByteCount() const { return changedBytes_; }

    // How many bytes the byte cells show (the copy taken at the last fill).
    [[nodiscard]] std::int32_t ShownByteCount() const { return static_cast<std::int32_t>(shownCount_); }

private:
    [[nodiscard]] bool InGrid(int column, int row) const;
    // The text a cell has without its stored override.
    [[nodiscard]] std::string ComputedCell(int column, int row) const;
    [[nodiscard]] std::string TextView(int row) const;
    template <typename Pred>
    void EraseStored(Pred pred);
    void NotifyReset();
    void NotifyCell(int column, int row);

    int rowCount_;
    std::vector<int> columnWidths_;
    std::vector<std::uint8_t> ownBytes_;    // the copy, when the bytes are not shown in place
    const std::uint8_t* shown_ = nullptr;   // bytes of the last fill: ownBytes_ or in place
    std::size_t shownCount_ = 0;
    std::int32_t changedBytes_ = 0;         // bytes that differ from them now
    // One bit per column: which columns show the computed labels and which the
    // computed byte texts. Clearing a column clears its bits.
    std::uint32_t headerColumns_ = 0;
    std::uint32_t byteColumns_ = 0;
    int labelRows_ = 0;                     // row labels exist for rows 1..labelRows_-1
    std::string cornerText_;
    std::map<std::pair<int, int>, std::string> storedCells_;  // (column, row) -> text
    GridObserver* observer_ = nullptr;
    int updateDepth_ = 0;
    bool resetPending_ = false;
};

}  // namespace velmora
