#include "sim/FactoryValues.h"

#include <array>

#include "catalog/PartMemoryInfo.h"
#include "sim/ModernChips.h"

namespace velmora::sim {

namespace {

constexpr int kNone = -1;  // the part has no such byte, or it reads as 0xFF

struct FactoryEntry {
    std::string_view id;
    int lock;
    int fuse;
    int efuse;
    int hfuse;
    int lfuse;
    std::array<int, 4> calibration;
};

// Datasheet defaults. The lock byte of an unprogrammed chip is 0xFF on paper;
// a real ATmega8 reads its two unused bits as 0 (0x3F), and the datasheet
// value is the one kept here. The parts without ISP access to a byte (t11,
// the AT90S lock and fuse bytes) still get a value: the catalog's flags
// decide whether it can be reached.
constexpr std::array<FactoryEntry, 31> kFactoryTable{{
    {"t11", 0xFF, 0xFC, kNone, kNone, kNone, {0x52, kNone, kNone, kNone}},
    {"t12", 0xFF, 0xD2, kNone, kNone, kNone, {0x4E, kNone, kNone, kNone}},
    {"t13", 0xFF, kNone, kNone, 0xFF, 0x6A, {0x5D, 0x54, kNone, kNone}},
    {"t24", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x8A, kNone, kNone, kNone}},
    {"t44", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x8B, kNone, kNone, kNone}},
    {"t84", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x89, kNone, kNone, kNone}},
    {"t25", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x8E, kNone, kNone, kNone}},
    {"t45", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x92, kNone, kNone, kNone}},
    {"t85", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x90, kNone, kNone, kNone}},
    {"t26", 0xFF, kNone, kNone, 0xF7, 0xE1, {0xA7, 0xA9, 0xAB, 0xAA}},
    {"t2313", 0xFF, kNone, 0xFF, 0xDF, 0x64, {0x5B, 0x62, kNone, kNone}},
    {"1200", 0xFF, 0xFF, kNone, kNone, kNone, {kNone, kNone, kNone, kNone}},
    {"2313", 0xFF, 0xFF, kNone, kNone, kNone, {kNone, kNone, kNone, kNone}},
    {"8515", 0xFF, 0xFF, kNone, kNone, kNone, {kNone, kNone, kNone, kNone}},
    {"m8", 0xFF, kNone, kNone, 0xD9, 0xE1, {0xAC, 0xB1, 0xB0, 0xAF}},
    {"m8515", 0xFF, kNone, kNone, 0xD9, 0xE1, {0xA4, 0xA9, 0xA8, 0xA6}},
    {"m16", 0xFF, kNone, kNone, 0x99, 0xE1, {0xA1, 0xA3, 0xA5, 0xA4}},
    {"m32", 0xFF, kNone, kNone, 0x99, 0xE1, {0xA9, 0xAB, 0xAD, 0xAC}},
    {"m48", 0xFF, kNone, 0xFF, 0xDF, 0x62, {0x9C, kNone, kNone, kNone}},
    {"m88", 0xFF, kNone, 0xF9, 0xDF, 0x62, {0x9A, kNone, kNone, kNone}},
    {"m168", 0xFF, kNone, 0xF9, 0xDF, 0x62, {0x97, kNone, kNone, kNone}},
    {"m328p", 0xFF, kNone, 0xFF, 0xD9, 0x62, {0x9F, kNone, kNone, kNone}},
    {"m328pb", 0xFF, kNone, 0xF7, 0xD9, 0x62, {0x9D, kNone, kNone, kNone}},
    {"m164p", 0xFF, kNone, 0xFF, 0x99, 0x62, {0xA2, kNone, kNone, kNone}},
    {"m644p", 0xFF, kNone, 0xFF, 0x99, 0x62, {0xA0, kNone, kNone, kNone}},
    {"m1284p", 0xFF, kNone, 0xFF, 0x99, 0x62, {0x9E, kNone, kNone, kNone}},
    {"m128", 0xFF, kNone, 0xFD, 0x99, 0xE1, {0xB0, 0xB4, 0xB6, 0xB5}},
    {"m2560", 0xFF, kNone, 0xFF, 0x99, 0x62, {0x9B, kNone, kNone, kNone}},
    {"c128", 0xFF, kNone, 0xFF, 0x99, 0x62, {0x96, kNone, kNone, kNone}},
    {"x128a1", 0xFF, kNone, kNone, kNone, kNone, {kNone, kNone, kNone, kNone}},
    // The TPI ATtiny10: its configuration byte "fuse" and lock bits as avrdude
    // reads a new one (recorded: t10-fuse-write, t10-lock-read).
    {"t10", 0xFF, 0xFF, kNone, kNone, kNone, {kNone, kNone, kNone, kNone}},
}};

const FactoryEntry* FindEntry(std::string_view partId)
{
    for (const FactoryEntry& entry : kFactoryTable)
        if (entry.id == partId)
            return &entry;
    return nullptr;
}

std::uint8_t ByteOrErased(int value)
{
    return value == kNone ? 0xFF : static_cast<std::uint8_t>(value);
}

}  // namespace

std::vector<std::uint8_t> FactoryContents(std::string_view partId, int memoryIndex,
                                          std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0xFF);
    // The lock of today's parts may be a four-byte key (ModernChips.h).
    const ModernChip* modern = FindModernChip(partId);
    if (modern != nullptr && (memoryIndex == kLock || memoryIndex == kLockbits)) {
        for (std::size_t i = 0; i < size && i < modern->unlocked.size(); ++i)
            bytes[i] = modern->unlocked[i];
        return bytes;
    }
    const FactoryEntry* entry = FindEntry(partId);
    if (entry == nullptr || bytes.empty())
        return bytes;
    switch (memoryIndex) {
    case kCalibration:
        for (std::size_t i = 0; i < size && i < entry->calibration.size(); ++i)
            bytes[i] = ByteOrErased(entry->calibration[i]);
        break;
    case kLock:
    case kLockbits:
        bytes[0] = ByteOrErased(entry->lock);
        break;
    case kFuse:
        bytes[0] = ByteOrErased(entry->fuse);
        break;
    case kEfuse:
        bytes[0] = ByteOrErased(entry->efuse);
        break;
    case kHfuse:
        bytes[0] = ByteOrErased(entry->hfuse);
        break;
    case kLfuse:
        bytes[0] = ByteOrErased(entry->lfuse);
        break;
    default:
        break;
    }
    return bytes;
}

}  // namespace velmora::sim
