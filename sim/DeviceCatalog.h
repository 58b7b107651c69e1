#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/PartMemoryInfo.h"

namespace velmora::sim {

using Signature = std::array<std::uint8_t, 3>;

struct ProgrammerEntry {
    std::string id;
    std::string desc;
    // The programmer's type where the catalog gives one ("serialupdi").
    std::string type;
    // avrdude's dryrun programmer (type "dryrun", or its id where the catalog
    // gives no types): a part of its own instead of the board's chip.
    bool dryrun = false;
};

// A fuse memory of today's layout: "fuse5" (fuse number 5, "fusea" for 10),
// also called "syscfg0", one or two bytes.
struct FuseMemory {
    std::string name;
    std::vector<std::string> aliases;
    int number = 0;
    std::size_t size = 1;
};

struct PartEntry {
    std::string id;
    std::string desc;
    std::optional<Signature> signature;  // none when the catalog's text is not 0x + six hex digits
    PartMemoryInfo memories;
    // Programmed over UPDI or TPI (the catalog's prog_modes): its fuse and lock
    // memories read and write without the ISP opcodes the classic parts need.
    bool updiOrTpi = false;
    // The numbered fuses of a file in today's layout, by number; a classic
    // file gives none.
    std::vector<FuseMemory> fuses;
};

// The programmers and parts of avrdude.conf as Velmora's own catalog reader
// sees them, so that the tool and the program never disagree about an entry.
struct DeviceCatalog {
    std::vector<ProgrammerEntry> programmers;
    std::vector<PartEntry> parts;
};

// Item texts of the catalog reader: "id (desc)" and "id (desc) 0x1e9307".
[[nodiscard]] ProgrammerEntry ParseProgrammerItem(std::string_view item);
[[nodiscard]] PartEntry ParsePartItem(std::string_view item, const PartMemoryInfo& memories);
// "0x1e9307" to its three bytes.
[[nodiscard]] std::optional<Signature> ParseSignatureText(std::string_view text);

// Reads both sections of the catalog file. False when the file cannot be read.
[[nodiscard]] bool LoadDeviceCatalog(const std::string& fileName, DeviceCatalog& catalog);

// Lookups by id, without regard to case, as the real tool does; the first
// entry of that id wins.
[[nodiscard]] const ProgrammerEntry* FindProgrammer(const DeviceCatalog& catalog,
                                                    std::string_view id);
[[nodiscard]] const PartEntry* FindPart(const DeviceCatalog& catalog, std::string_view id);

// The lists after "Valid programmers are:" and "Valid parts are:", one
// "  id = desc" line each, sorted as the real tool sorts them (programmers by
// id, parts by description).
[[nodiscard]] std::string ProgrammerListText(const DeviceCatalog& catalog);
[[nodiscard]] std::string PartListText(const DeviceCatalog& catalog);

}  // namespace velmora::sim
