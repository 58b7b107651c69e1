#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/DeviceCatalog.h"

namespace velmora::sim {

// Where the chip image keeps a memory's bytes: one of the classic record's
// memories, or a stretch of the fuse area of a part of today's layout.
enum class MemoryArea { Record, Fuses };

// One memory of a part as the tool resolves a -U or terminal name.
struct MemoryRef {
    std::string name;   // "fuse5", "flash", "fuses"
    std::string shown;  // as the tool names it in its lines: "fuse5/syscfg0"
    MemoryArea area = MemoryArea::Record;
    int index = 0;      // the record index (MemoryIndex), or the first fuse number
    std::size_t size = 0;
    bool fuseOrLock = false;  // a fuse or lock memory, the aggregate "fuses" too
};

// The size of a catalog memory, or 0 when the part has none or the catalog's
// size was not a number.
[[nodiscard]] std::size_t CatalogMemorySize(const PartMemoryInfo& memories, int index);

// The memory of that name as avrdude finds it: a memory whose name is
// `name` or begins with it and no other's does, else an other name
// ("syscfg0") the same way. The aggregate "fuses" exists where the part has
// numbered fuses and the stand-in knows its fuse area (ModernChips.h).
[[nodiscard]] std::optional<MemoryRef> LocateMemory(const PartEntry& part, std::string_view name);

// True when some part of the catalog has a memory whose name begins with
// `name`: the real tool then takes a -U of it as meant for another part and
// skips it, where an unheard-of name is a typing error.
[[nodiscard]] bool MemoryKnownToAnyPart(const DeviceCatalog& catalog, std::string_view name);

}  // namespace velmora::sim
