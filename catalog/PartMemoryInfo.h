#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora {

// Index of each memory in a PartMemoryInfo record, in record order.
enum MemoryIndex : int {
    kFlash = 0,
    kEeprom,
    kSignature,
    kCalibration,
    kLock,
    kLockbits,
    kFuse,
    kEfuse,
    kHfuse,
    kLfuse,
    kMemoryCount
};

// The catalog's memory names, which are also avrdude's, in record order.
inline constexpr std::array<std::string_view, kMemoryCount> kMemoryNames = {
    "flash", "eeprom", "signature", "calibration", "lock",
    "lockbits", "fuse", "efuse", "hfuse", "lfuse"};

inline constexpr std::uint32_t kSizeMask = 0xFFFFFF;
inline constexpr std::uint32_t kReadFlag = 0x1000000;
inline constexpr std::uint32_t kWriteFlag = 0x2000000;
// What an unreadable size line leaves in a word: size 16777215, every flag set.
inline constexpr std::uint32_t kUnreadableSize = 0xFFFFFFFF;

// One part's memories: per memory the size in the low 24 bits and, for the
// lock and fuse memories, the read and write flags. 0 means the part has no
// such memory.
struct PartMemoryInfo {
    std::array<std::uint32_t, kMemoryCount> words{};

    [[nodiscard]] std::uint32_t operator[](int index) const { return words[index]; }
    std::uint32_t& operator[](int index) { return words[index]; }

    [[nodiscard]] bool operator==(const PartMemoryInfo&) const = default;
};

// One record per part item of the microcontroller list, in the same order.
// Records are held by pointer so that a reference to one (CurrentPart) stays
// valid while the list grows.
using PartList = std::vector<std::unique_ptr<PartMemoryInfo>>;

}  // namespace velmora
