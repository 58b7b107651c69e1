#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuses/ByteMemory.h"

namespace velmora {

// Built-in names and meanings of the lock and fuse bits of 96 parts: a part
// id leads to a family, a family to four byte layouts, a layout to eight bit
// names.

struct BitName {
    std::string_view name;
    std::string_view description;
};
struct FamilyLayout {
    std::uint8_t lock, extended, high, low;  // BitLayoutTable slots
};
struct PartFamily {
    std::string_view partId;
    std::uint8_t family;
};

extern const std::array<BitName, 45> BitNameTable;
extern const std::array<std::string_view, 60> BitLayoutTable;
extern const std::array<FamilyLayout, 32> FamilyLayoutTable;
extern const std::array<PartFamily, 96> PartFamilyTable;

enum BitRow : int { kLockRow = 0, kExtendedRow, kHighRow, kLowRow, kBitRowCount };
// Position i holds the BitNameTable index of bit i (0: no name).
using BitNameRow = std::array<std::uint8_t, 8>;

// The names prepared for the selected part; all 0 at program start.
extern std::array<BitNameRow, kBitRowCount> PartBitNames;

// Rewrites all four rows for a part id (all zero for an id the tables lack).
void SelectPartBitNames(const std::string& partId);
// The same rows for any part id, leaving PartBitNames as it is.
[[nodiscard]] std::array<BitNameRow, kBitRowCount> BitNamesOfPart(const std::string& partId);
// Fills a row from one layout text, last word first.
void ParseBitLayout(int slot, BitNameRow& row);
// True for a bit that the part's layout text of the row marks "-" while the
// row names some other bit: a bit the part's byte does not have. A word the
// name table lacks ("BODLEVEL") is a bit all the same.
[[nodiscard]] bool LayoutMarksBitUnused(const std::string& partId, BitRow row, int bit);
// The row whose names a byte memory's bits take.
[[nodiscard]] BitRow RowForMemory(ByteMemory memory);

}  // namespace velmora
