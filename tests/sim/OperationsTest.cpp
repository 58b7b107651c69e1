#include "sim/Operations.h"
#include "sim/PartMemories.h"

#include <gtest/gtest.h>

namespace velmora::sim {
namespace {

TEST(OperationsTest, LocatesMemoriesByNameOrUniquePrefix)
{
    PartEntry part;
    part.memories.words = {8192, 512, 3, 4, 0x3000001, 0, 0, 0x3000001, 0x3000001, 0x3000001};
    const std::pair<std::string, int> rows[] = {
        {"flash", kFlash},   {"fl", kFlash},    {"eeprom", kEeprom}, {"ee", kEeprom},
        {"e", -1},           {"efuse", kEfuse}, {"lock", kLock},     {"lockbits", -1},
        {"fuse", -1},        {"h", kHfuse},     {"Flash", -1},       {"", -1},
        {"calibration", kCalibration},          {"flashy", -1},
    };
    for (const auto& [name, index] : rows) {
        const std::optional<MemoryRef> memory = LocateMemory(part, name);
        EXPECT_EQ(memory ? memory->index : -1, index) << name;
    }
}

// A part of today's layout: its numbered fuses by name or by their other
// names, the names first, as avrdude looks them up; "fuses" for them all.
TEST(OperationsTest, LocatesTodaysFusesByNumberAndByName)
{
    PartEntry part;
    part.id = "t1614";
    part.memories.words = {16384, 256, 3, 0, 1, 0, 0, 0, 0, 0};
    part.updiOrTpi = true;
    part.fuses = {{"fuse0", {"wdtcfg"}, 0, 1}, {"fuse5", {"syscfg0"}, 5, 1}, {"fuse7", {"append", "codesize"}, 7, 1},
                  {"fuse8", {"bootend", "bootsize"}, 8, 1}};
    struct Row {
        const char* name;
        const char* found;  // null: none
        const char* shown;
        int index;
        std::size_t size;
    };
    const Row rows[] = {
        {"fuse5", "fuse5", "fuse5/syscfg0", 5, 1},
        {"syscfg0", "fuse5", "fuse5/syscfg0", 5, 1},
        {"sys", "fuse5", "fuse5/syscfg0", 5, 1},
        {"codesize", "fuse7", "fuse7/append", 7, 1},
        {"bootsize", "fuse8", "fuse8/bootend", 8, 1},
        {"fuses", "fuses", "fuses", 0, 10},
        {"lock", "lock", "lock", kLock, 1},
        // Every fuse begins with "fuse", both other names of fuse8 with
        // "boot": no memory is meant, as avrdude counts each name.
        {"fuse", nullptr, "", 0, 0},
        {"boot", nullptr, "", 0, 0},
        {"fuse3", nullptr, "", 0, 0},
        {"Fuse5", nullptr, "", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<MemoryRef> memory = LocateMemory(part, row.name);
        ASSERT_EQ(memory.has_value(), row.found != nullptr);
        if (!memory)
            continue;
        EXPECT_EQ(memory->name, row.found);
        EXPECT_EQ(memory->shown, row.shown);
        EXPECT_EQ(memory->index, row.index);
        EXPECT_EQ(memory->size, row.size);
        EXPECT_TRUE(memory->fuseOrLock);
    }

    DeviceCatalog catalog;
    catalog.parts.push_back(part);
    for (const char* known : {"fuse5", "fuse", "syscfg", "fuses", "f", "eeprom"})
        EXPECT_TRUE(MemoryKnownToAnyPart(catalog, known)) << known;
    for (const char* unknown : {"nosuchmem", "fuse5x", "", "efuse"})
        EXPECT_FALSE(MemoryKnownToAnyPart(catalog, unknown)) << unknown;
}

TEST(OperationsTest, FlashLengthEndsAtTheLastProgrammedWord)
{
    using Bytes = std::vector<std::uint8_t>;
    const std::pair<Bytes, std::size_t> rows[] = {
        {{}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {{0x00}, 2},
        {{0x0C, 0xFF, 0xFF, 0xFF}, 2},
        {{0x0C, 0x94, 0x12, 0xFF}, 4},
        {{0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF}, 4},
    };
    for (const auto& [bytes, length] : rows)
        EXPECT_EQ(FlashUsedLength(bytes), length);
}

}  // namespace
}  // namespace velmora::sim
