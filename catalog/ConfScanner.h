#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/PartDetails.h"
#include "catalog/PartMemoryInfo.h"

namespace velmora {

inline constexpr const char* kProgrammerHeader = "# PROGRAMMER DEFINITIONS";
inline constexpr const char* kPartHeader = "# PART DEFINITIONS";
inline constexpr const char* kFileErrorCaption = "File Error";
inline constexpr const char* kFileErrorText =
    "Can't perform one of the following file operations: Open, Seek, Read, Close.";
// What LoadCatalogSection returns after a failed scan.
inline constexpr int kScanFailed = -2;

// True if the file is a regular file that can be opened for reading; it is
// closed again at once. Never waits (a named pipe is no such file).
[[nodiscard]] bool FileIsReadable(const std::string& name);

// The value that follows the keyword on a catalog line: blanks, tabs, "=" and
// quotes after the keyword skipped, a "#" comment cut off, trailing blanks,
// tabs, line ends, ";" and quotes removed. Empty when the keyword is absent.
[[nodiscard]] std::string ExtractConfValue(std::string_view line, std::string_view keyword);

// The integer value of a catalog number: optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x"
// or "0X". Anything else, the empty text included, is not a number: -1.
[[nodiscard]] std::int32_t ConfIntegerValue(std::string_view text);

// The part item's signature text: the first " 0x" of the signature value
// removed, then the first " 0x" of the result, so "0x1e 0x95 0x0f" reads
// "0x1e950f" as the tool prints a chip's signature.
[[nodiscard]] std::string SignatureText(std::string signature);

// Scans the catalog file for the entries of one section and appends their
// item texts to `items` (which is cleared first). With the keyword "part" a
// PartMemoryInfo record is appended to `parts` for every item. Returns the
// number of items, or kScanFailed after a file failure (a line of more than
// 1999 bytes counts as one); the caller then shows the "File Error" box.
// Items and records appended before a failure stay. A file in today's layout
// (ModernConfReader.h) is read entry by entry instead, and the headers are
// not needed to find its entries; with `details` it also gives each entry's
// details (a classic file has none to give).
[[nodiscard]] int LoadCatalogSection(const std::string& fileName,
                                     std::string_view startHeader,
                                     std::optional<std::string_view> stopHeader,
                                     std::vector<std::string>& items,
                                     std::string_view keyword,
                                     PartList* parts,
                                     ConfDetails* details = nullptr);

}  // namespace velmora
