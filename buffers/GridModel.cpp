#include "buffers/GridModel.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint32_t kAllColumns = (1u << GridModel::kColumnCount) - 1;

std::string HexByte(std::uint8_t b)
{
    return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

bool ColumnBit(std::uint32_t mask, int column) { return (mask >> column) & 1u; }

}  // namespace

GridModel::GridModel(int rowCount)
    : rowCount_(std::max(rowCount, 1)), columnWidths_(kColumnCount, kGridDefaultColumnWidth)
{
}

bool GridModel::InGrid(int column, int row) const
{
    return column >= 0 && column < kColumnCount && row >= 0 && row < rowCount_;
}

void GridModel::SetRowCount(int rowCount)
{
    rowCount = std::max(rowCount, 1);
    if (rowCount == rowCount_)
        return;
    rowCount_ = rowCount;
    // Rows that went away take their texts with them; rows that come back
    // start empty, as after ClearColumns.
    EraseStored([rowCount](int, int row) { return row >= rowCount; });
    labelRows_ = std::min(labelRows_, rowCount);
    shownCount_ = std::min(shownCount_, static_cast<std::size_t>(rowCount - 1) * 16);
    NotifyReset();
}

std::string GridModel::Cell(int column, int row) const
{
    if (!InGrid(column, row))
        return {};
    if (!storedCells_.empty()) {
        auto it = storedCells_.find({column, row});
        if (it != storedCells_.end())
            return it->second;
    }
    return ComputedCell(column, row);
}

std::string GridModel::ComputedCell(int column, int row) const
{
    if (row == 0) {
        if (!ColumnBit(headerColumns_, column))
            return {};
        if (column == 0)
            return cornerText_;
        if (column == kTextViewColumn)
            return "text view";
        return std::string(1, kHexDigits[(column - 1) & 0x0F]);
    }
    if (column == 0) {
        if (!ColumnBit(headerColumns_, 0) || row >= labelRows_)
            return {};
        // The offset of the row's first byte, at least three digits.
        char digits[16];
        int len = 0;
        for (unsigned value = static_cast<unsigned>(row - 1); value != 0 || len < 2; value >>= 4)
            digits[len++] = kHexDigits[value & 0x0F];
        std::string label(digits, digits + len);
        std::reverse(label.begin(), label.end());
        label += '0';
        return label;
    }
    if (!ColumnBit(byteColumns_, column))
        return {};
    if (column == kTextViewColumn)
        return TextView(row);
    const std::size_t offset = static_cast<std::size_t>(row - 1) * 16 + static_cast<std::size_t>(column - 1);
    if (offset >= shownCount_)
        return {};
    return HexByte(shown_[offset]);
}

std::string GridModel::TextView(int row) const
{
    const std::size_t first = static_cast<std::size_t>(row - 1) * 16;
    if (first >= shownCount_)
        return {};
    std::string text(16, ' ');
    const std::size_t count = std::min<std::size_t>(16, shownCount_ - first);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t b = shown_[first + k];
        text[k] = b >= 0x20 ? static_cast<char>(b) : '.';
    }
    return text;
}

void GridModel::SetCell(int column, int row, const std::string& text)
{
    if (!InGrid(column, row))
        return;
    const std::pair<int, int> key{column, row};
    auto it = storedCells_.find(key);
    const std::string current = it != storedCells_.end() ? it->second : ComputedCell(column, row);
    if (current == text)
        return;
    // A text equal to the computed one needs no entry; this keeps the map to
    // the cells that really differ from the bytes of the last fill.
    if (text == ComputedCell(column, row)) {
        if (it != storedCells_.end())
            storedCells_.erase(it);
    } else if (it != storedCells_.end()) {
        it->second = text;
    } else {
        storedCells_.emplace(key, text);
    }
    NotifyCell(column, row);
}

int GridModel::ColumnWidth(int column) const
{
    if (column < 0 || column >= kColumnCount)
        return 0;
    return columnWidths_[static_cast<std::size_t>(column)];
}

void GridModel::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= kColumnCount)
        return;
    int& current = columnWidths_[static_cast<std::size_t>(column)];
    if (current == width)
        return;
    current = width;
    NotifyReset();
}

void GridModel::BeginUpdate() { ++updateDepth_; }

void GridModel::EndUpdate()
{
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ == 0 && resetPending_) {
        resetPending_ = false;
        if (observer_)
            observer_->GridReset();
    }
}

void GridModel::ClearColumns(int firstColumn, int lastColumn)
{
    firstColumn = std::max(firstColumn, 0);
    lastColumn = std::min(lastColumn, kColumnCount - 1);
    if (firstColumn > lastColumn)
        return;
    const std::uint32_t mask = (kAllColumns >> (kColumnCount - 1 - lastColumn)) & ~((1u << firstColumn) - 1);
    headerColumns_ &= ~mask;
    byteColumns_ &= ~mask;
    EraseStored([&](int column, int) { return column >= firstColumn && column <= lastColumn; });
    NotifyReset();
}

void GridModel::ShowBytes(const std::uint8_t* bytes, std::int32_t count)
{
    ShowBytesInPlace(bytes, count);
    KeepShownBytes();
}

void GridModel::ShowBytesInPlace(const std::uint8_t* bytes, std::int32_t count)
{
    const auto limit = static_cast<std::size_t>(rowCount_ - 1) * 16;
    shownCount_ = count > 0 && bytes ? std::min(static_cast<std::size_t>(count), limit) : 0;
    shown_ = bytes;
    changedBytes_ = 0;
    byteColumns_ = kAllColumns & ~1u;
    EraseStored([](int column, int row) { return column >= 1 && row >= 1; });
    NotifyReset();
}

void GridModel::KeepShownBytes()
{
    if (shown_ == ownBytes_.data()) {
        ownBytes_.resize(shownCount_);  // the copy already, perhaps fewer rows now
        return;
    }
    ownBytes_.assign(shown_, shown_ + shownCount_);
    shown_ = ownBytes_.data();
}

void GridModel::NoteByteChange(std::int64_t offset, std::uint8_t before, std::uint8_t after)
{
    KeepShownBytes();
    changedBytes_ += (ByteChanged(offset, after) ? 1 : 0) - (ByteChanged(offset, before) ? 1 : 0);
}

void GridModel::ShowHeaders(const std::string& cornerText)
{
    cornerText_ = cornerText;
    headerColumns_ = kAllColumns;
    labelRows_ = rowCount_;
    EraseStored([](int column, int row) { return row == 0 || column == 0; });
    NotifyReset();
}

template <typename Pred>
void GridModel::EraseStored(Pred pred)
{
    std::erase_if(storedCells_, [&](const auto& entry) { return pred(entry.first.first, entry.first.second); });
}

void GridModel::NotifyReset()
{
    if (updateDepth_ > 0) {
        resetPending_ = true;
        return;
    }
    if (observer_)
        observer_->GridReset();
}

void GridModel::NotifyCell(int column, int row)
{
    if (updateDepth_ > 0) {
        resetPending_ = true;
        return;
    }
    if (observer_)
        observer_->CellChanged(column, row);
}

}  // namespace velmora
