#include "tool/BootSectionTrap.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/ProgModes.h"

namespace velmora {
namespace {

// Where an image reaches into a boot section that starts at 0x100: its first
// and last byte other than 0xFF from there on, and nothing when it holds none.
TEST(BootSectionTrap, TheImageReachesInWithItsFirstByteThatIsNotFF)
{
    struct Row {
        const char* what;
        std::int32_t length;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;  // over a 0xFF image
        std::optional<std::pair<std::uint32_t, std::uint32_t>> reach;
    };
    const Row rows[] = {
        {"ends just below", 0x100, {{0x0FF, 0x12}}, std::nullopt},
        {"0xFF from the boundary on", 0x200, {{0x0FF, 0x12}}, std::nullopt},
        {"a byte at the boundary", 0x200, {{0x100, 0x00}}, std::pair{0x100u, 0x100u}},
        {"the image's last byte", 0x200, {{0x1FF, 0xFE}}, std::pair{0x1FFu, 0x1FFu}},
        {"a loader at the top", 0x200, {{0x180, 0x0C}, {0x1F0, 0x94}, {0x0010, 0x33}}, std::pair{0x180u, 0x1F0u}},
        {"past the loaded length", 0x180, {{0x190, 0x00}}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::uint8_t> image(0x200, 0xFF);
        for (const auto& [address, value] : row.bytes)
            image[address] = value;
        const std::optional<BootSectionReach> reach = ReachIntoBootSection(image.data(), row.length, 0x100);
        ASSERT_EQ(reach.has_value(), row.reach.has_value());
        if (reach) {
            EXPECT_EQ(reach->bootStart, 0x100u);
            EXPECT_EQ(reach->first, row.reach->first);
            EXPECT_EQ(reach->last, row.reach->second);
        }
    }
    EXPECT_EQ(ReachIntoBootSection(nullptr, 0x200, 0x100), std::nullopt);
    const std::uint8_t one = 0x00;
    EXPECT_EQ(ReachIntoBootSection(&one, -1, 0), std::nullopt);
}

// Only a programmer the file calls a boot loader, and only with a part whose
// boot sections it gives.
TEST(BootSectionTrap, ALimitOnlyForABootLoaderAndAPartWithBootSections)
{
    PartDetails m328p;
    m328p.flashSize = 0x8000;
    m328p.bootSections = 4;
    m328p.bootSectionSize = 512;
    PartDetails t85;
    t85.flashSize = 0x2000;
    const ProgrammerDetails arduino{{"arduino"}, "Arduino", "arduino", kPmSpm};
    const ProgrammerDetails usbasp{{"usbasp"}, "USBasp", "usbasp", kPmIsp | kPmTpi};
    const ProgrammerDetails silent{{"old"}, "No modes line", "arduino", std::nullopt};

    EXPECT_EQ(BootLoaderWriteLimit(&arduino, &m328p), 0x7000u);
    EXPECT_EQ(BootLoaderWriteLimit(&usbasp, &m328p), std::nullopt);
    EXPECT_EQ(BootLoaderWriteLimit(&silent, &m328p), std::nullopt);
    EXPECT_EQ(BootLoaderWriteLimit(&arduino, &t85), std::nullopt);
    EXPECT_EQ(BootLoaderWriteLimit(nullptr, &m328p), std::nullopt);
    EXPECT_EQ(BootLoaderWriteLimit(&arduino, nullptr), std::nullopt);
}

}  // namespace
}  // namespace velmora
