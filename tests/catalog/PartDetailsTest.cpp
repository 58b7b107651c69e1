#include "catalog/PartDetails.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/ConfScanner.h"
#include "catalog/ProgModes.h"
#include "tests/catalog/CatalogTestFiles.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::CatalogFixture;

constexpr const char* kDebianConf = "/etc/avrdude.conf";

// Both start-up scans of a file with details, as the main window runs them.
ConfDetails ReadDetails(const std::string& path)
{
    ConfDetails details;
    std::vector<std::string> items;
    PartList parts;
    EXPECT_GT(LoadCatalogSection(path, kProgrammerHeader, std::string_view(kPartHeader), items, "programmer",
                                 nullptr, &details),
              0);
    EXPECT_GT(LoadCatalogSection(path, kPartHeader, std::nullopt, items, "part", &parts, &details), 0);
    EXPECT_EQ(details.parts.size(), parts.size());
    return details;
}

std::vector<std::string> Captions(const std::vector<ConfMemory>& memories)
{
    std::vector<std::string> captions;
    for (const ConfMemory& memory : memories)
        captions.push_back(memory.Caption() + " " + std::to_string(memory.size));
    return captions;
}

std::string Modes(const std::optional<std::uint32_t>& modes) { return modes ? ProgModesText(*modes) : "unknown"; }

TEST(ProgModesTest, ReadsTheWordsAndNumbersTheFileWrites)
{
    struct Row {
        const char* value;
        std::optional<std::uint32_t> modes;
    };
    const Row rows[] = {
        {"PM_SPM | PM_UPDI", kPmSpm | kPmUpdi},
        {"PM_TPI", kPmTpi},
        {"PM_SPM|PM_ISP|PM_HVPP|PM_debugWIRE", kPmSpm | kPmIsp | kPmHvpp | kPmDebugWire},
        {" PM_JTAG | PM_XMEGAJTAG | PM_AVR32JTAG ;", kPmJtag | kPmXmegaJtag | kPmAvr32Jtag},
        {"PM_JTAGmkI | PM_aWire | PM_PDI | PM_HVSP", kPmJtagMkI | kPmAwire | kPmPdi | kPmHvsp},
        // A mode avrdude may add later is passed over, the known ones stay.
        {"PM_SPM | PM_NEWMODE", kPmSpm},
        {"16", kPmUpdi},
        {"0x12", kPmTpi | kPmUpdi},
        // Case matters to avrdude's grammar, and so here.
        {"pm_updi", std::nullopt},
        {"PM_FUTURE", std::nullopt},
        {"", std::nullopt},
        {"|", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseProgModes(row.value), row.modes) << row.value;
    EXPECT_EQ(ProgModesText(kPmUpdi | kPmSpm), "PM_SPM | PM_UPDI");
    EXPECT_TRUE(IsBootLoader(kPmSpm));
    EXPECT_FALSE(IsBootLoader(kPmSpm | kPmUpdi));
    EXPECT_FALSE(IsBootLoader(0));
    EXPECT_TRUE(IsUpdiOrTpi(kPmTpi | kPmIsp));
    EXPECT_FALSE(IsUpdiOrTpi(kPmSpm | kPmIsp | kPmPdi));
}

TEST(PartDetailsTest, FuseNumbersByName)
{
    struct Row {
        const char* name;
        int number;
    };
    for (const Row& row : {Row{"fuse0", 0}, Row{"fuse8", 8}, Row{"fuse9", 9}, Row{"fusea", 10}, Row{"lfuse", 0},
                           Row{"hfuse", 1}, Row{"efuse", 2}, Row{"fuse", 0}, Row{"fuses", -1}, Row{"fuseb", -1},
                           Row{"fuse10", -1}, Row{"bodcfg", -1}, Row{"lock", -1}})
        EXPECT_EQ(FuseNumber(row.name), row.number) << row.name;
}

TEST(PartDetailsTest, TheFixtureInheritsOverridesAndRemoves)
{
    const ConfDetails details = ReadDetails(CatalogFixture("modern_details.conf"));

    // Templates serve as parents only.
    EXPECT_EQ(details.FindPart(".updi"), nullptr);
    ASSERT_EQ(details.parts.size(), 4u);

    const PartDetails* t99 = details.FindPart("t99");
    ASSERT_NE(t99, nullptr);
    EXPECT_EQ(t99->desc, "ATtiny99");
    EXPECT_EQ(t99->familyId, "tinyAVR");
    EXPECT_EQ(Modes(t99->progModes), "PM_SPM | PM_UPDI");
    EXPECT_TRUE(t99->UpdiOrTpi());
    // By fuse number, whatever the file's order; the aggregate "fuses" is no fuse.
    EXPECT_THAT(Captions(t99->fuses), ElementsAre("bodcfg (fuse1) 1", "syscfg0 (fuse5) 1"));
    EXPECT_THAT(Captions(t99->locks), ElementsAre("lock 1"));
    EXPECT_EQ(t99->Fuse(5)->initval, 0xF6u);
    EXPECT_EQ(t99->Fuse(5)->bitmask, 0xCDu);
    EXPECT_EQ(t99->Memory("syscfg0"), t99->Fuse(5));
    EXPECT_EQ(t99->Memory("bodcfg")->CommonName(), "bodcfg");
    EXPECT_EQ(t99->Lock()->initval, 0xC5u);

    const PartDetails* key = details.FindPart("avr99xy32");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->familyId, "AVR");
    EXPECT_THAT(Captions(key->fuses), ElementsAre("fuse0 1", "bodcfg (fuse1) 1", "pdicfg (fusea) 2"));
    // The child's block of the same name widens the parent's lock to a key.
    EXPECT_THAT(Captions(key->locks), ElementsAre("lock 4"));
    EXPECT_EQ(key->Lock()->initval, 0x5CC5C55Cu);
    EXPECT_EQ(key->Memory("pdicfg")->bitmask, 0xFFF3u);
    EXPECT_EQ(key->Memory("syscfg0"), nullptr);

    const PartDetails* classic = details.FindPart("m99");
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(Modes(classic->progModes), "PM_SPM | PM_ISP | PM_HVPP");
    EXPECT_FALSE(classic->UpdiOrTpi());
    ASSERT_EQ(classic->fuses.size(), 1u);
    EXPECT_TRUE(classic->fuses[0].readOpcode);
    EXPECT_TRUE(classic->fuses[0].writeOpcode);
    EXPECT_FALSE(classic->Lock()->readOpcode);
    EXPECT_TRUE(classic->Lock()->writeOpcode);
    // A child's own line replaces the parent's, even one that names nothing known.
    EXPECT_EQ(Modes(details.FindPart("m99x")->progModes), "unknown");
    EXPECT_FALSE(details.FindPart("m99x")->UpdiOrTpi());
    // Four boot sections of 256 bytes and more: the largest, 2048 bytes, ends
    // the 8 KiB Flash. The child's sections of 2 KiB and more would not fit
    // it, and a part without a Flash size or sections tells nothing.
    EXPECT_EQ(classic->flashSize, 0x2000u);
    EXPECT_EQ(classic->LowestBootStart(), 0x1800u);
    EXPECT_EQ(details.FindPart("m99x")->bootSections, 4u);
    EXPECT_EQ(details.FindPart("m99x")->LowestBootStart(), std::nullopt);
    EXPECT_EQ(t99->LowestBootStart(), std::nullopt);

    // Programmers: by any of their ids, in any case; modes inherited.
    EXPECT_EQ(details.FindProgrammer("ISP1B"), details.FindProgrammer("isp1"));
    EXPECT_EQ(Modes(details.FindProgrammer("isp1b")->progModes), "PM_TPI | PM_ISP");
    EXPECT_EQ(details.FindProgrammer("isp1")->type, "stk500v2");
    EXPECT_EQ(Modes(details.FindProgrammer("child")->progModes), "PM_TPI | PM_ISP");
    EXPECT_EQ(Modes(details.FindProgrammer("boot")->progModes), "PM_SPM");
    EXPECT_EQ(Modes(details.FindProgrammer("silent")->progModes), "unknown");
    EXPECT_EQ(details.FindProgrammer("t99"), nullptr);
    EXPECT_EQ(details.FindPart("isp1"), nullptr);
}

TEST(PartDetailsTest, PartsAreFoundByIdOrDescInAnyCase)
{
    const ConfDetails details = ReadDetails(CatalogFixture("modern_details.conf"));
    const PartDetails* t99 = details.FindPart("t99");
    EXPECT_EQ(details.FindPart("T99"), t99);
    EXPECT_EQ(details.FindPart("attiny99"), t99);
    EXPECT_EQ(details.FindPart("t9"), nullptr);
    EXPECT_EQ(details.FindPart(""), nullptr);
}

TEST(PartDetailsTest, AClassicFileHasNoDetails)
{
    for (const char* name : {"classic_example.conf", "classic_parts.conf"}) {
        ConfDetails details;
        std::vector<std::string> items;
        PartList parts;
        ASSERT_GT(LoadCatalogSection(CatalogFixture(name), kPartHeader, std::nullopt, items, "part", &parts, &details),
                  0);
        EXPECT_TRUE(details.parts.empty()) << name;
        EXPECT_EQ(details.FindPart(items.front().substr(0, items.front().find(' '))), nullptr) << name;
    }
}

// Debian 12's avrdude 7.1 file, as the modern parts and the programmers for
// them are written there.
class DebianDetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kDebianConf))
            GTEST_SKIP() << kDebianConf << " is not installed";
        details = ReadDetails(kDebianConf);
    }
    ConfDetails details;
};

TEST_F(DebianDetailsTest, ModernPartsByInterfaceFuseAndLock)
{
    const std::vector<std::string> tinyAndMega = {
        "wdtcfg (fuse0) 1",  "bodcfg (fuse1) 1",  "osccfg (fuse2) 1",          "tcd0cfg (fuse4) 1",
        "syscfg0 (fuse5) 1", "syscfg1 (fuse6) 1", "append/codesize (fuse7) 1", "bootend/bootsize (fuse8) 1"};
    const std::vector<std::string> dx = {
        "wdtcfg (fuse0) 1",  "bodcfg (fuse1) 1",  "osccfg (fuse2) 1",          "tcd0cfg (fuse4) 1",
        "syscfg0 (fuse5) 1", "syscfg1 (fuse6) 1", "codesize/append (fuse7) 1", "bootsize/bootend (fuse8) 1"};
    struct Row {
        const char* id;
        const char* family;
        const char* modes;
        std::vector<std::string> fuses;
        const char* lock;
    };
    const Row rows[] = {
        {"t1614", "tinyAVR", "PM_SPM | PM_UPDI", tinyAndMega, "lock 1"},
        {"t3216", "tinyAVR", "PM_SPM | PM_UPDI", tinyAndMega, "lock 1"},
        {"t202", "tinyAVR", "PM_SPM | PM_UPDI", tinyAndMega, "lock 1"},
        {"m4809", "megaAVR", "PM_SPM | PM_UPDI", tinyAndMega, "lock 1"},
        // The AVR Dx parts' lock is a key of four bytes.
        {"avr128da48", "AVR", "PM_SPM | PM_UPDI", dx, "lock 4"},
        {"avr64dd32", "AVR", "PM_SPM | PM_UPDI", dx, "lock 4"},
        {"t10", "", "PM_TPI", {"fuse 1"}, "lockbits 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const PartDetails* part = details.FindPart(row.id);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->familyId, row.family);
        EXPECT_EQ(Modes(part->progModes), row.modes);
        EXPECT_TRUE(part->UpdiOrTpi());
        EXPECT_EQ(Captions(part->fuses), row.fuses);
        ASSERT_NE(part->Lock(), nullptr);
        EXPECT_EQ(part->Lock()->Caption() + " " + std::to_string(part->Lock()->size), row.lock);
        // No ISP opcodes: that is why the classic rule finds them unreadable.
        for (const ConfMemory& memory : part->fuses)
            EXPECT_FALSE(memory.readOpcode) << memory.name;
        EXPECT_FALSE(part->Lock()->readOpcode);
    }
    // 7.1 predates the AVR EB parts.
    EXPECT_EQ(details.FindPart("avr16eb32"), nullptr);
}

TEST_F(DebianDetailsTest, ClassicPartsAndProgrammerKinds)
{
    const PartDetails* m328p = details.FindPart("m328p");
    ASSERT_NE(m328p, nullptr);
    EXPECT_EQ(Modes(m328p->progModes), "PM_SPM | PM_ISP | PM_HVPP | PM_debugWIRE");
    EXPECT_FALSE(m328p->UpdiOrTpi());
    EXPECT_EQ(Captions(m328p->fuses), (std::vector<std::string>{"lfuse 1", "hfuse 1", "efuse 1"}));
    EXPECT_TRUE(m328p->Memory("hfuse")->readOpcode);
    EXPECT_TRUE(m328p->Lock()->readOpcode);

    // The largest boot section each part's BOOTSZ fuses can choose starts
    // where its data sheet's Boot Size Configuration table puts it (the
    // word addresses there times two): ATmega328P 0x3800, ATmega8 0xC00,
    // ATmega2560 0x1F000. An ATtiny85 has no boot section.
    struct BootRow {
        const char* id;
        std::optional<std::uint32_t> start;
    };
    for (const BootRow& row : {BootRow{"m328p", 0x7000}, BootRow{"m8", 0x1800}, BootRow{"m2560", 0x3E000},
                               BootRow{"t85", std::nullopt}}) {
        const PartDetails* part = details.FindPart(row.id);
        ASSERT_NE(part, nullptr) << row.id;
        EXPECT_EQ(part->LowestBootStart(), row.start) << row.id;
    }

    struct Row {
        const char* id;
        const char* modes;
        bool bootLoader;
    };
    for (const Row& row : {Row{"serialupdi", "PM_UPDI", false}, Row{"arduino", "PM_SPM", true},
                           Row{"urclock", "PM_SPM", true}, Row{"usbasp", "PM_TPI | PM_ISP", false},
                           Row{"avrisp2", "PM_TPI | PM_ISP | PM_PDI", false}}) {
        const ProgrammerDetails* programmer = details.FindProgrammer(row.id);
        ASSERT_NE(programmer, nullptr) << row.id;
        EXPECT_EQ(Modes(programmer->progModes), row.modes) << row.id;
        EXPECT_EQ(IsBootLoader(programmer->progModes.value_or(0)), row.bootLoader) << row.id;
    }
}

}  // namespace
}  // namespace velmora
