#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/PartDetails.h"
#include "catalog/PartMemoryInfo.h"

namespace velmora {

// The two ways avrdude.conf has been written. The classic file gives every
// entry its id, desc and signature in that order and ends a part at the dash
// banner of the next. Today's file (avrdude 7) puts desc first, closes each
// entry with ";" at the start of a line and lets an entry inherit from a
// parent ("part parent \"m328\"").
enum class ConfLayout { Classic, Modern };

// Today's layout when the first part entry's first line that is neither a
// comment nor blank begins, after blanks, with "desc"; classic otherwise,
// also when the file cannot be read (the classic scan then reports that).
[[nodiscard]] ConfLayout DetectConfLayout(const std::string& fileName);

// Reads every entry of the given kind ("programmer" or "part") of a file in
// today's layout, in file order, and appends its item text to `items` and,
// for a part, its PartMemoryInfo record to `parts` (when given). The comment
// banners are not needed to find the entries. An entry takes its parent's
// desc, signature and memories where it has none of its own; its own memory
// block of a name the parent has extends that memory, as avrdude does.
// Templates (ids beginning with ".") only serve as parents and are not
// listed. A memory statement without a quoted name is passed over with its
// block. With `details`, each entry's interfaces and its fuse and lock
// memories are appended too (to its parts or its programmers). Throws
// CatalogReadFailure when the file cannot be read or a line is too long, and
// nothing else but std::bad_alloc; what was appended before stays.
void ReadModernSection(const std::string& fileName, std::string_view keyword, std::vector<std::string>& items,
                       PartList* parts, ConfDetails* details = nullptr);

}  // namespace velmora
