#include "sim/ChipImage.h"

#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"

namespace velmora::sim {
namespace {

PartEntry Mega8()
{
    PartEntry part;
    part.id = "m8";
    part.desc = "ATmega8";
    part.signature = Signature{0x1e, 0x93, 0x07};
    part.memories.words = {8192, 512, 3, 4, 0x3000001, 0, 0, 0, 0x3000001, 0x3000001};
    return part;
}

using Bytes = std::vector<std::uint8_t>;

TEST(ChipImageTest, FreshChipHasTheFactoryValues)
{
    const ChipImage chip = ChipImage::Fresh(Mega8());
    EXPECT_EQ(chip.Memory(kFlash), Bytes(8192, 0xFF));
    EXPECT_EQ(chip.Memory(kEeprom), Bytes(512, 0xFF));
    EXPECT_EQ(chip.Memory(kSignature), (Bytes{0x1e, 0x93, 0x07}));
    EXPECT_EQ(chip.Memory(kCalibration).size(), 4u);
    EXPECT_EQ(chip.Memory(kLfuse), Bytes{0xE1});
    EXPECT_EQ(chip.Memory(kHfuse), Bytes{0xD9});
    EXPECT_EQ(chip.Memory(kLock), Bytes{0xFF});
    EXPECT_TRUE(chip.Memory(kEfuse).empty());
    EXPECT_TRUE(chip.Memory(kFuse).empty());

    // A part the factory table does not know is erased throughout.
    PartEntry unknown = Mega8();
    unknown.id = "m99";
    EXPECT_EQ(ChipImage::Fresh(unknown).Memory(kHfuse), Bytes{0xFF});
    // An unreadable catalog size leaves the memory out instead of 16 MiB of it.
    unknown.memories[kEeprom] = kUnreadableSize;
    EXPECT_TRUE(ChipImage::Fresh(unknown).Memory(kEeprom).empty());
}

TEST(ChipImageTest, EraseClearsFlashEepromAndLockOnly)
{
    ChipImage chip = ChipImage::Fresh(Mega8());
    chip.Memory(kFlash)[100] = 0x12;
    chip.Memory(kEeprom)[0] = 0x34;
    chip.Memory(kLock)[0] = 0xFC;
    chip.Memory(kHfuse)[0] = 0xD8;
    chip.Erase();
    EXPECT_EQ(chip.Memory(kFlash), Bytes(8192, 0xFF));
    EXPECT_EQ(chip.Memory(kEeprom), Bytes(512, 0xFF));
    EXPECT_EQ(chip.Memory(kLock), Bytes{0xFF});
    EXPECT_EQ(chip.Memory(kHfuse), Bytes{0xD8});
}

TEST(ChipImageTest, StateTextRoundTrips)
{
    ChipImage chip = ChipImage::Fresh(Mega8());
    chip.Memory(kFlash)[0] = 0x0C;
    chip.Memory(kFlash)[8191] = 0x94;
    chip.Memory(kEeprom)[3] = 0x00;
    chip.Memory(kHfuse)[0] = 0xD8;
    std::string problem;
    const std::optional<ChipImage> back = ChipImage::Deserialize(chip.Serialize(), Mega8(), problem);
    ASSERT_TRUE(back) << problem;
    for (int i = 0; i < kMemoryCount; ++i)
        EXPECT_EQ(back->Memory(i), chip.Memory(i)) << kMemoryNames[i];
    // Erased Flash is not spelled out.
    EXPECT_LT(ChipImage::Fresh(Mega8()).Serialize().size(), 200u);
}

// A chip of today's layout keeps its fuse area beside the record's
// memories; an erase opens its lock again and keeps the EEPROM while EESAVE
// says so.
TEST(ChipImageTest, TodaysChipKeepsItsFusesAndAnEraseOpensItsLock)
{
    PartEntry tiny;
    tiny.id = "t1614";
    tiny.desc = "ATtiny1614";
    tiny.signature = Signature{0x1e, 0x94, 0x22};
    tiny.memories.words = {16384, 256, 3, 0, 1, 0, 0, 0, 0, 0};
    ChipImage chip = ChipImage::Fresh(tiny);
    EXPECT_EQ(chip.FuseArea(), (Bytes{0x00, 0x00, 0x7E, 0xFF, 0x00, 0xF6, 0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(chip.Memory(kLock), Bytes{0xC5});

    MemoryRef fuse5;
    fuse5.area = MemoryArea::Fuses;
    fuse5.index = 5;
    fuse5.size = 1;
    chip.Bytes(fuse5)[0] = 0xF7;  // EESAVE
    chip.Memory(kLock)[0] = 0x3A;
    chip.Memory(kEeprom)[0] = 0x12;
    chip.Memory(kFlash)[0] = 0x0C;
    std::string problem;
    std::optional<ChipImage> back = ChipImage::Deserialize(chip.Serialize(), tiny, problem);
    ASSERT_TRUE(back) << problem;
    EXPECT_EQ(back->FuseArea(), chip.FuseArea());
    back->Erase(true);
    EXPECT_EQ(back->Memory(kLock), Bytes{0xC5});
    EXPECT_EQ(back->Memory(kEeprom)[0], 0x12);
    EXPECT_EQ(back->Memory(kFlash)[0], 0xFF);
    EXPECT_EQ(back->FuseArea()[5], 0xF7);

    // A fuse area of another length is damage, not a smaller chip.
    EXPECT_FALSE(ChipImage::Deserialize("chip=t1614\nfuses=00ff\n", tiny, problem));
    EXPECT_EQ(problem, "line 2 holds no fuse area");

    // A part of today's layout the stand-in does not know keeps its fuses
    // too, erased to begin with, as far as its catalog entry numbers them.
    PartEntry other = tiny;
    other.id = "t416";
    other.fuses = {{"fuse0", {"wdtcfg"}, 0, 1}, {"fusea", {"pdicfg"}, 10, 2}};
    EXPECT_EQ(ChipImage::Fresh(other).FuseArea(), Bytes(12, 0xFF));
}

TEST(ChipImageTest, RefusesAnotherChipOrADamagedText)
{
    const std::pair<std::string, std::string> rows[] = {
        {"chip=t13\nlfuse=6a\n", "it holds the chip \"t13\""},
        {"lfuse=e1\n", "it names no chip"},
        {"chip=m8\nlfuse\n", "line 2 has no \"=\""},
        {"chip=m8\nlfuse=e\n", "line 2 holds no hex bytes"},
        {"chip=m8\nsignature=1e9307\n", "line 2 names no memory"},
        {"chip=m8\nfuse0=ff\n", "line 2 names no memory"},
    };
    for (const auto& [text, expected] : rows) {
        std::string problem;
        EXPECT_FALSE(ChipImage::Deserialize(text, Mega8(), problem)) << text;
        EXPECT_EQ(problem, expected) << text;
    }
}

TEST(ChipImageTest, FitsSavedBytesToTheCatalogAsItIsNow)
{
    std::string problem;
    // Saved with a larger EEPROM and without the lock memory.
    const std::optional<ChipImage> chip = ChipImage::Deserialize(
        "chip=m8\r\neeprom=" + std::string(2 * 600, 'a') + "\r\nflash=01\r\n", Mega8(), problem);
    ASSERT_TRUE(chip) << problem;
    EXPECT_EQ(chip->Memory(kEeprom), Bytes(512, 0xAA));
    EXPECT_EQ(chip->Memory(kFlash)[0], 0x01);
    EXPECT_EQ(chip->Memory(kFlash)[1], 0xFF);
    EXPECT_EQ(chip->Memory(kLock), Bytes{0xFF});
}

TEST(ChipImageTest, FileKeepsTheChipAndADamagedFileStartsFresh)
{
    testing::ProgramFolder folder("#", false);
    const std::filesystem::path file = folder.Path() / kChipStateFile;
    ChipImage chip = ChipImage::Fresh(Mega8());
    chip.Memory(kLfuse)[0] = 0xE4;
    std::string error;
    ASSERT_TRUE(SaveChipImage(file, chip, error)) << error;
    EXPECT_FALSE(folder.Exists(std::string(kChipStateFile) + ".new"));

    std::vector<std::string> warnings;
    EXPECT_EQ(LoadChipImage(file, Mega8(), warnings).Memory(kLfuse), Bytes{0xE4});
    EXPECT_TRUE(warnings.empty());

    folder.WriteFile(kChipStateFile, "chip=m8\nlfuse=zz\n");
    EXPECT_EQ(LoadChipImage(file, Mega8(), warnings).Memory(kLfuse), Bytes{0xE1});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("avrdude-sim.chip is not usable (line 2 holds no hex bytes)"),
              std::string::npos);
}

}  // namespace
}  // namespace velmora::sim
