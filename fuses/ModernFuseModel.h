#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/PartDetails.h"
#include "fuses/ConfigScript.h"
#include "fuses/ModernParts.h"

namespace velmora {

// The fuse and lock bytes of a UPDI or TPI part as the modern fuse dialog
// shows and edits them, without widgets: one entry per fuse memory of the
// part, with the value read from the chip in this use and the value edited,
// its settings by name, and the lock as a choice. Every edit of a memory that
// was not read is refused, so nothing unread can be written.

// "0x62", "0x0003", "0x5cc5c55c": a value in hex with two digits per byte.
[[nodiscard]] std::string HexValue(std::uint32_t value, std::uint32_t size);
// The bytes of a value as avrdude's -U takes them, lowest address first:
// "0x62", "0x5c,0xc5,0xc5,0x5c".
[[nodiscard]] std::string ByteListText(std::uint32_t value, std::uint32_t size);
// The value in a file avrdude wrote with ":h" ("0x0", "0x5c,0xc5,0xc5,0x5c"),
// exactly `size` bytes; nothing for anything else.
[[nodiscard]] std::optional<std::uint32_t> ParseByteList(std::string_view text, std::uint32_t size);

struct ModernFuse {
    ConfMemory memory;
    std::optional<std::uint32_t> read;  // nothing: not read in this use
    std::uint32_t edited = 0;
    std::vector<ConfigSetting> settings;
    bool settingsFromTool = false;  // the names came from the installed avrdude

    [[nodiscard]] bool Changed() const { return read && edited != *read; }
    [[nodiscard]] std::uint32_t AllBits() const;
    // Without the tool's names the bits themselves are edited.
    [[nodiscard]] bool ShowsBits() const { return !settingsFromTool; }
    [[nodiscard]] bool SettingChanged(std::size_t setting) const;
};

enum class LockChoice { Unlocked, Locked, AsRead };

struct ModernLock {
    ConfMemory memory;
    std::optional<std::uint32_t> read;
    std::uint32_t edited = 0;
    std::optional<LockValues> values;  // nothing: the lock stays as read

    [[nodiscard]] bool Changed() const { return read && edited != *read; }
    [[nodiscard]] LockChoice Choice() const;
    // The choices offered: unlocked and locked where their values are known,
    // and the value read when it is neither.
    [[nodiscard]] std::vector<LockChoice> Choices() const;
};

inline constexpr const char* kUnlockedText = "unlocked";
inline constexpr const char* kLockedText = "locked (a chip erase, which loses Flash and EEPROM, undoes it)";

// One byte (or key) to write: "bodcfg 0x00 -> 0x62".
struct MemoryChange {
    std::string memory;  // the name -U takes: "fuse1", "lock"
    std::string name;    // the name people know: "bodcfg"
    std::uint32_t size = 1;
    std::uint32_t before = 0;
    std::uint32_t after = 0;

    [[nodiscard]] std::string Text() const;
    [[nodiscard]] std::string WriteArgument() const;  // "-U fuse1:w:0x62:m"
};

class ModernFuseModel {
public:
    // Every fuse memory of the part and its lock, none read yet. The settings
    // of a fuse come from the tool's answer where it has a block for that
    // memory, else from the guard's own facts.
    ModernFuseModel(const PartDetails& part, const ConfigScript& toolSettings);

    [[nodiscard]] const std::string& PartId() const { return partId_; }
    [[nodiscard]] const std::string& PartDesc() const { return partDesc_; }
    [[nodiscard]] ModernFamily Family() const { return family_; }
    [[nodiscard]] bool NamesFromTool() const { return namesFromTool_; }

    [[nodiscard]] const std::vector<ModernFuse>& Fuses() const { return fuses_; }
    [[nodiscard]] const std::optional<ModernLock>& Lock() const { return lock_; }

    // The memories to read, fuses first, the lock last.
    [[nodiscard]] std::vector<const ConfMemory*> Memories() const;
    // A read of one memory (a missing one stays unread); the edit starts from it.
    void SetRead(const std::string& memory, std::optional<std::uint32_t> value);
    [[nodiscard]] bool AnyRead() const;

    // Edits; each refused (false) for a memory not read, a bit or value out
    // of range, or a lock choice not offered.
    bool SetBit(std::size_t fuse, int bit, bool one);
    bool SetSetting(std::size_t fuse, std::size_t setting, std::uint32_t value);
    bool SetLock(LockChoice choice);
    // Back to the values read.
    void RevertEdits();

    // What would be written: the changed fuses in fuse order, the lock last.
    [[nodiscard]] std::vector<MemoryChange> Changes() const;
    [[nodiscard]] bool AnyChange() const { return !Changes().empty(); }

private:
    std::string partId_;
    std::string partDesc_;
    ModernFamily family_ = ModernFamily::Unknown;
    bool namesFromTool_ = false;
    std::vector<ModernFuse> fuses_;
    std::optional<ModernLock> lock_;
};

}  // namespace velmora
