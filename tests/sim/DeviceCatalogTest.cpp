#include "sim/DeviceCatalog.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "sim/PartMemories.h"
#include "tests/sim/ModernFixtures.h"
#include "tests/support/ProgramFolder.h"

namespace velmora::sim {
namespace {

TEST(DeviceCatalogTest, SplitsItemTexts)
{
    const ProgrammerEntry programmer = ParseProgrammerItem("stk500v2 (Atmel STK500 (v2))");
    EXPECT_EQ(programmer.id, "stk500v2");
    EXPECT_EQ(programmer.desc, "Atmel STK500 (v2)");

    PartMemoryInfo memories;
    memories[kFlash] = 8192;
    const PartEntry part = ParsePartItem("m8 (ATmega8 (old)) 0x1e9307", memories);
    EXPECT_EQ(part.id, "m8");
    EXPECT_EQ(part.desc, "ATmega8 (old)");
    ASSERT_TRUE(part.signature);
    EXPECT_EQ(*part.signature, (Signature{0x1e, 0x93, 0x07}));
    EXPECT_EQ(part.memories[kFlash], 8192u);

    // An entry without a signature line ends in ") ".
    const PartEntry unsigned_ = ParsePartItem("m99 (ATmega99) ", {});
    EXPECT_EQ(unsigned_.desc, "ATmega99");
    EXPECT_FALSE(unsigned_.signature);
    EXPECT_FALSE(ParsePartItem("m99 (ATmega99) 0x1e950f 0x01", {}).signature);
    EXPECT_FALSE(ParseSignatureText("0x1e93"));
    EXPECT_FALSE(ParseSignatureText("0x1e93g7"));
    EXPECT_EQ(ParseSignatureText("0X1E9307"), (Signature{0x1e, 0x93, 0x07}));
}

TEST(DeviceCatalogTest, ReadsTheCatalogWithVelmorasReader)
{
    testing::ProgramFolder folder(
        "# PROGRAMMER DEFINITIONS\n"
        "programmer\n  id = \"zeta\";\n  desc = \"Last by id\";\n;\n"
        "programmer\n  id = \"Alpha\";\n  desc = \"First by id\";\n;\n"
        "# PART DEFINITIONS\n"
        "#------------------------------------------------------------\n"
        "part\n    id = \"m99\";\n    desc = \"ATmega99\";\n    signature = 0x1e 0x95 0x0f;\n"
        "    memory \"lfuse\"\n        size = 1;\n        read = \"x\";\n      ;\n  ;\n"
        "#------------------------------------------------------------\n"
        "part\n    id = \"a1\";\n    desc = \"AAA first by desc\";\n    signature = 0x1e 0x90 0x01;\n",
        false);
    DeviceCatalog catalog;
    ASSERT_TRUE(LoadDeviceCatalog("avrdude.conf", catalog));
    ASSERT_EQ(catalog.programmers.size(), 2u);
    ASSERT_EQ(catalog.parts.size(), 2u);
    const PartEntry* part = FindPart(catalog, "M99");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->desc, "ATmega99");
    EXPECT_EQ(part->signature, (Signature{0x1e, 0x95, 0x0f}));
    EXPECT_EQ(part->memories[kLfuse], 1u | kReadFlag);
    EXPECT_EQ(FindProgrammer(catalog, "ALPHA"), &catalog.programmers[1]);
    EXPECT_EQ(FindProgrammer(catalog, "alph"), nullptr);

    EXPECT_EQ(ProgrammerListText(catalog), "  Alpha            = First by id\n"
                                           "  zeta             = Last by id\n");
    EXPECT_EQ(PartListText(catalog), "  a1       = AAA first by desc\n"
                                     "  m99      = ATmega99\n");
}

// A file in today's layout gives more through the catalog's details: the
// numbered fuses with their other names, the programming interfaces, the
// programmers' types.
TEST(DeviceCatalogTest, TodaysLayoutGivesFusesByNumberAndName)
{
    testing::ProgramFolder folder(testing::ModernFixture("avrdude.conf"), false);
    DeviceCatalog catalog;
    ASSERT_TRUE(LoadDeviceCatalog("avrdude.conf", catalog));

    const PartEntry* tiny = FindPart(catalog, "t1614");
    ASSERT_NE(tiny, nullptr);
    EXPECT_TRUE(tiny->updiOrTpi);
    std::vector<std::string> names;
    for (const FuseMemory& fuse : tiny->fuses)
        names.push_back(fuse.name + "=" + std::to_string(fuse.number) + "/" + fuse.aliases.front());
    EXPECT_EQ(names, (std::vector<std::string>{"fuse0=0/wdtcfg", "fuse1=1/bodcfg", "fuse2=2/osccfg",
                                               "fuse4=4/tcd0cfg", "fuse5=5/syscfg0", "fuse6=6/syscfg1",
                                               "fuse7=7/append", "fuse8=8/bootend"}));
    const PartEntry* eb = FindPart(catalog, "avr16eb32");
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(eb->fuses.back().name, "fusea");
    EXPECT_EQ(eb->fuses.back().number, 10);
    EXPECT_EQ(eb->fuses.back().size, 2u);
    EXPECT_EQ(CatalogMemorySize(eb->memories, kLock), 4u);
    // The TPI part's configuration byte has its place in the record.
    const PartEntry* tpi = FindPart(catalog, "t10");
    ASSERT_NE(tpi, nullptr);
    EXPECT_TRUE(tpi->updiOrTpi);
    EXPECT_TRUE(tpi->fuses.empty());
    EXPECT_EQ(CatalogMemorySize(tpi->memories, kFuse), 1u);

    EXPECT_TRUE(FindProgrammer(catalog, "dryrun")->dryrun);
    EXPECT_EQ(FindProgrammer(catalog, "serialupdi")->type, "serialupdi");
    EXPECT_FALSE(FindProgrammer(catalog, "serialupdi")->dryrun);
}

TEST(DeviceCatalogTest, MissingCatalogIsAFailure)
{
    testing::ProgramFolder folder("#", false);
    DeviceCatalog catalog;
    EXPECT_FALSE(LoadDeviceCatalog("no-such.conf", catalog));
}

// The demo catalog is what the demo and every chip-operation test run on.
TEST(DeviceCatalogTest, DemoCatalogHoldsTheNamedPartsAndProgrammers)
{
    testing::ProgramFolder folder({}, false);
    DeviceCatalog catalog;
    ASSERT_TRUE(LoadDeviceCatalog("avrdude.conf", catalog));
    ASSERT_GE(catalog.parts.size(), 25u);
    ASSERT_GE(catalog.programmers.size(), 12u);
    EXPECT_EQ(catalog.parts[0].id, "t11");
    EXPECT_EQ(catalog.parts[1].id, "t12");

    for (const char* id : {"m8", "m16", "m32", "m48", "m88", "m168", "m328p", "m644p", "m1284p",
                           "m128", "m2560", "t13", "t25", "t45", "t85", "t2313", "t24", "t44",
                           "t84", "8515", "c128", "m328pb"})
        EXPECT_NE(FindPart(catalog, id), nullptr) << id;
    for (const char* id : {"ponyser", "usbasp", "stk500v2", "avrisp2", "arduino", "usbtiny"})
        EXPECT_NE(FindProgrammer(catalog, id), nullptr) << id;
    EXPECT_TRUE(std::any_of(catalog.parts.begin(), catalog.parts.end(),
                            [](const PartEntry& p) { return p.id.front() == 'x'; }));

    for (const PartEntry& part : catalog.parts) {
        EXPECT_TRUE(part.signature) << part.id;
        EXPECT_FALSE(part.desc.empty()) << part.id;
        EXPECT_NE(part.memories[kFlash], 0u) << part.id;
        EXPECT_EQ(part.memories[kSignature], 3u) << part.id;
        // Auto-detection selects the first part with the chip's signature.
        for (const PartEntry& other : catalog.parts) {
            if (&other == &part)
                continue;
            EXPECT_NE(other.signature, part.signature) << part.id << " " << other.id;
        }
    }

    const PartEntry& m8 = *FindPart(catalog, "m8");
    EXPECT_EQ(m8.desc, "ATmega8");
    EXPECT_EQ(m8.signature, (Signature{0x1e, 0x93, 0x07}));
    const PartMemoryInfo expected{{8192, 512, 3, 4, 0x3000001, 0, 0, 0, 0x3000001, 0x3000001}};
    EXPECT_EQ(m8.memories.words, expected.words);
    EXPECT_EQ(FindPart(catalog, "t12")->memories[kFuse], 0x3000001u);
    EXPECT_EQ(FindPart(catalog, "m2560")->memories[kFlash], 0x40000u);
    // The AT90S8515 cannot read its lock bits over ISP; the ATtiny11 has no ISP at all.
    EXPECT_EQ(FindPart(catalog, "8515")->memories[kLock], 1u | kWriteFlag);
    EXPECT_EQ(FindPart(catalog, "t11")->memories[kFuse], 1u);
}

}  // namespace
}  // namespace velmora::sim
