#include "sim/Operations.h"

#include <gtest/gtest.h>

namespace velmora::sim {
namespace {

TEST(OperationsTest, LocatesMemoriesByNameOrUniquePrefix)
{
    PartMemoryInfo memories;
    memories.words = {8192, 512, 3, 4, 0x3000001, 0, 0, 0x3000001, 0x3000001, 0x3000001};
    const std::pair<std::string, int> rows[] = {
        {"flash", kFlash},   {"fl", kFlash},    {"eeprom", kEeprom}, {"ee", kEeprom},
        {"e", -1},           {"efuse", kEfuse}, {"lock", kLock},     {"lockbits", -1},
        {"fuse", -1},        {"h", kHfuse},     {"Flash", -1},       {"", -1},
        {"calibration", kCalibration},          {"flashy", -1},
    };
    for (const auto& [name, index] : rows)
        EXPECT_EQ(LocateMemory(memories, name), index) << name;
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
