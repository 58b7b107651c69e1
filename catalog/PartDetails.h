#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What today's avrdude.conf says about a part and a programmer beyond the
// ten memory words of PartMemoryInfo: the programming interfaces and every
// fuse and lock memory by number and by name. A classic-layout file says
// none of it; its parts and programmers have no details.

// One fuse or lock memory as the file writes it.
struct ConfMemory {
    std::string name;                  // "fuse1", "lock", "lfuse", "lockbits"
    std::vector<std::string> aliases;  // the names of alias blocks, in file order: "bodcfg"
    std::uint32_t size = 0;            // bytes: a lock key of four bytes, a 16-bit fuse of two
    bool readOpcode = false;           // the block has an ISP "read" line
    bool writeOpcode = false;          // the block has an ISP "write" line
    std::optional<std::uint32_t> initval;  // the factory value, where the file gives one (avrdude 7.2 on)
    std::optional<std::uint32_t> bitmask;  // the bits in use, where the file gives them

    // The name and its aliases as a caption: "bodcfg (fuse1)", "append/codesize
    // (fuse7)", "lock" for a memory without aliases.
    [[nodiscard]] std::string Caption() const;
    // The name people know the memory by: its first alias, else its name.
    [[nodiscard]] const std::string& CommonName() const;
    [[nodiscard]] bool IsNamed(std::string_view name) const;
};

// The number of a fuse memory by its name: fuse0 .. fuse9, fusea (10), and
// the classic lfuse (0), hfuse (1), efuse (2) and fuse (0); -1 for any other
// name, the aggregate "fuses" among them.
[[nodiscard]] int FuseNumber(std::string_view name);
// "lock" and "lockbits".
[[nodiscard]] bool IsLockMemoryName(std::string_view name);

struct PartDetails {
    std::vector<std::string> ids;    // every id of the entry, the first one first
    std::string desc;                // "ATtiny1614"
    std::string familyId;            // "tinyAVR", where the file says
    std::optional<std::uint32_t> progModes;  // nothing: the entry does not say
    std::vector<ConfMemory> fuses;   // by fuse number, then file order
    std::vector<ConfMemory> locks;   // in file order
    std::uint32_t flashSize = 0;     // bytes; 0 where the file gives no flash size
    // The boot sections the BOOTSZ fuses choose from: how many, and the size
    // of the smallest in bytes (each further one doubles it, as the data
    // sheets' Boot Size Configuration tables have it). 0 where the part has none.
    std::uint32_t bootSections = 0;
    std::uint32_t bootSectionSize = 0;

    [[nodiscard]] const std::string& Id() const;
    // A fuse or lock memory by its name or one of its aliases.
    [[nodiscard]] const ConfMemory* Memory(std::string_view name) const;
    [[nodiscard]] const ConfMemory* Fuse(int number) const;
    // The part's lock: "lock" where it has one, else its only lock memory.
    [[nodiscard]] const ConfMemory* Lock() const;
    // The entry names UPDI or TPI among its interfaces.
    [[nodiscard]] bool UpdiOrTpi() const;
    // The lowest address a boot section can start at: the Flash size less the
    // largest boot section. Nothing where the file does not tell, or where
    // the numbers it gives leave no room below that section.
    [[nodiscard]] std::optional<std::uint32_t> LowestBootStart() const;
};

struct ProgrammerDetails {
    std::vector<std::string> ids;
    std::string desc;
    std::string type;
    std::optional<std::uint32_t> progModes;

    [[nodiscard]] const std::string& Id() const;
    // The file says it is a boot loader on the chip (PM_SPM alone).
    [[nodiscard]] bool IsBootLoader() const;
};

// Every part and programmer of a file in today's layout, in file order;
// templates (ids beginning with ".") left out.
struct ConfDetails {
    std::vector<PartDetails> parts;
    std::vector<ProgrammerDetails> programmers;

    // By one of the entry's ids, as avrdude finds them: in any case, and a
    // part also by its desc ("ATtiny1614"). Null when the file lacks it.
    [[nodiscard]] const PartDetails* FindPart(std::string_view id) const;
    [[nodiscard]] const ProgrammerDetails* FindProgrammer(std::string_view id) const;

    void Clear()
    {
        parts.clear();
        programmers.clear();
    }
};

}  // namespace velmora
