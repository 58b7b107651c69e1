#pragma once

#include <array>
#include <string_view>

#include "catalog/PartMemoryInfo.h"

namespace velmora {

// The six one-byte memories, in the order used by the fuse bits dialog and
// workflow.
enum ByteMemory : int { kLockByte = 0, kLockbitsByte, kFuseByte, kEfuseByte, kHfuseByte, kLfuseByte, kByteMemoryCount };

inline constexpr std::array<std::string_view, kByteMemoryCount> kByteMemoryNames = {
    "lock", "lockbits", "fuse", "efuse", "hfuse", "lfuse"};

// The word of a PartMemoryInfo record that describes each byte memory.
inline constexpr std::array<int, kByteMemoryCount> kByteMemoryWord = {
    kLock, kLockbits, kFuse, kEfuse, kHfuse, kLfuse};

}  // namespace velmora
