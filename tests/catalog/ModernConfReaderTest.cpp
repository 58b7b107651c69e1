#include "catalog/ModernConfReader.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "catalog/ConfScanner.h"
#include "tests/catalog/CatalogTestFiles.h"

namespace velmora {
namespace {

using testing::CatalogFixture;
using testing::ExpectCrLfScansLikeLf;
using testing::ScanParts;
using testing::ScanProgrammers;
using testing::TempConf;
using testing::Words;

constexpr const char* kDebianConf = "/etc/avrdude.conf";

// "id (desc) 0x" and six lower-case hex digits, the id neither empty nor a template's.
[[nodiscard]] bool HasPartItemForm(const std::string& item)
{
    const std::size_t blank = item.find(' ');
    if (blank == 0 || blank == std::string::npos || item[0] == '.' || item.compare(blank, 2, " (") != 0)
        return false;
    constexpr std::size_t kTail = 10;  // ") 0x" + six digits
    if (item.size() < blank + 2 + kTail || item.compare(item.size() - kTail, 4, ") 0x") != 0)
        return false;
    return item.find_first_not_of("0123456789abcdef", item.size() - 6) == std::string::npos;
}

TEST(DetectConfLayoutTest, LooksAtTheFirstPartEntry)
{
    EXPECT_EQ(DetectConfLayout(CatalogFixture("modern_layout.conf")), ConfLayout::Modern);
    for (const char* name : {"classic_example.conf", "classic_programmers.conf", "classic_parts.conf"})
        EXPECT_EQ(DetectConfLayout(CatalogFixture(name)), ConfLayout::Classic) << name;

    struct Row {
        const char* text;
        ConfLayout layout;
    };
    const Row rows[] = {
        {"part\n# comment\n\n   \t\r\n\tdesc = \"X\";\n  id = \"x\";\n;\n", ConfLayout::Modern},
        {"part parent \"m8\"\r\n    desc = \"X\";\r\n;\r\n", ConfLayout::Modern},
        // A blank line in place of the id line is still the classic layout.
        {"part\n\n  id = \"x\";\n  desc = \"X\";\n", ConfLayout::Classic},
        // Only the first part entry counts, and only a part entry.
        {"programmer\n  desc = \"P\";\npart\n  id = \"x\";\npart\n  desc = \"Y\";\n", ConfLayout::Classic},
        {"partial\n  desc = \"X\";\n", ConfLayout::Classic},
        {"part\n", ConfLayout::Classic},
        {"", ConfLayout::Classic},
    };
    for (const Row& row : rows) {
        const TempConf conf(row.text);
        EXPECT_EQ(DetectConfLayout(conf.Path()), row.layout) << row.text;
    }
    EXPECT_EQ(DetectConfLayout("/nonexistent/avrdude.conf"), ConfLayout::Classic);
}

TEST(ModernConfReaderTest, ProgrammersWithParents)
{
    const auto scan = ScanProgrammers(CatalogFixture("modern_layout.conf"));
    const std::vector<std::string> expected = {
        // The tool reads every entry, banners or not.
        "spidev (Before the section header)",
        "base (Base programmer)",
        "child (Base programmer)",
        "renamed (Own description)",
    };
    EXPECT_EQ(scan.items, expected);
    EXPECT_EQ(scan.result, 4);
}

TEST(ModernConfReaderTest, PartsInheritAndOverride)
{
    const auto scan = ScanParts(CatalogFixture("modern_layout.conf"));
    const std::vector<std::string> expected = {
        "m99 (ATmega99) 0x1e950f",  // the commented-out signature line is no signature
        "m99p (ATmega99P) 0x1e9510",
        "m99pb (ATmega99PB) 0x1e9516",
        "m99e (ATmega99E) 0x1e9520",
        "m99x (ATmega99X) 0x1e950f",  // the parent's signature
    };
    ASSERT_EQ(scan.items, expected);  // the template ".family" is not listed
    EXPECT_EQ(scan.result, 5);
    ASSERT_EQ(scan.parts.size(), 5u);

    const PartMemoryInfo m99 = Words({{kFlash, 32768},
                                      {kEeprom, 1024},
                                      {kSignature, 3},
                                      {kCalibration, 1},  // from the template
                                      {kLfuse, 0x3000001},
                                      {kEfuse, 0x3000001}});
    EXPECT_EQ(scan.Record(0), m99);
    EXPECT_EQ(scan.Record(1), m99);
    PartMemoryInfo m99pb = m99;
    m99pb[kEeprom] = 2048;
    EXPECT_EQ(scan.Record(2), m99pb);
    // efuse: a write line alone keeps the inherited size and read flag;
    // lfuse removed with NULL; lock new.
    PartMemoryInfo m99e = m99;
    m99e[kLfuse] = 0;
    m99e[kLock] = 0x2000001;
    EXPECT_EQ(scan.Record(3), m99e);
    EXPECT_EQ(scan.Record(4), m99);
}

TEST(ModernConfReaderTest, CrLfLineEndsGiveTheSameResults)
{
    ExpectCrLfScansLikeLf("modern_layout.conf");
}

TEST(ModernConfReaderTest, DamagedFiles)
{
    const std::string first = "part\n    desc = \"First\";\n    id = \"one\";\n    signature = 0x1e 0x90 0x01;\n"
                              "    memory \"flash\"\n        size = 1024;\n    ;\n;\n";

    // Cut off inside a block by the end of the file: still listed.
    const TempConf cut(first + "part parent \"one\"\n    desc = \"Second\";\n    id = \"two\";\n"
                               "    memory \"eeprom\"\n        size = 64;");
    auto scan = ScanParts(cut.Path());
    ASSERT_EQ(scan.result, 2);
    EXPECT_EQ(scan.items[1], "two (Second) 0x1e9001");
    EXPECT_EQ(scan.Record(1), Words({{kFlash, 1024}, {kEeprom, 64}}));

    // An entry without its closing ";" ends where the next one begins.
    const TempConf unclosed("part\n    desc = \"First\";\n    id = \"one\";\n    memory \"flash\"\n"
                            "        size = 1024;\npart\n    desc = \"Second\";\n    id = \"two\";\n;\n");
    scan = ScanParts(unclosed.Path());
    EXPECT_EQ(scan.items, (std::vector<std::string>{"one (First) ", "two (Second) "}));
    EXPECT_EQ(scan.Record(0), Words({{kFlash, 1024}}));
    EXPECT_EQ(scan.Record(1), PartMemoryInfo{});

    // An unknown parent gives nothing to inherit; an unreadable size reads
    // as in the classic file.
    const TempConf orphan("part parent \"nowhere\"\n    desc = \"Orphan\";\n    id = \"orphan\";\n"
                          "    memory \"hfuse\"\n        size = big;\n        read = \"x\";\n    ;\n;\n");
    scan = ScanParts(orphan.Path());
    EXPECT_EQ(scan.items, std::vector<std::string>{"orphan (Orphan) "});
    EXPECT_EQ(scan.Record(0), Words({{kHfuse, 0xFFFFFFFF}}));

    // A line too long for the buffer fails the scan; what came before stays.
    const TempConf longLine(first + "part\n    desc = \"Second\";\n    id = \"two\";\n    # " +
                            std::string(5000, 'x') + "\n;\n");
    scan = ScanParts(longLine.Path());
    EXPECT_EQ(scan.result, kScanFailed);
    EXPECT_EQ(scan.items, std::vector<std::string>{"one (First) 0x1e9001"});
    EXPECT_EQ(scan.parts.size(), 1u);
}

TEST(ModernConfReaderTest, AMemoryWithoutAQuotedNameIsPassedOver)
{
    const std::string second = "part parent \"one\"\n    desc = \"Second\";\n    id = \"two\";\n;\n";
    struct Row {
        const char* what;
        std::string memories;  // between the first part's signature and its ";"
        PartMemoryInfo first;
    };
    const Row rows[] = {
        {"a block named without quotes",
         "    memory flash\n        size = 32768;\n        read = \"x\";\n    ;\n"
         "    memory \"eeprom\"\n        size = 64;\n    ;\n",
         Words({{kEeprom, 64}})},
        {"a name without its closing quote",
         "    memory \"flash\n        size = 32768;\n    ;\n    memory \"eeprom\"\n        size = 64;\n    ;\n",
         Words({{kEeprom, 64}})},
        {"a removal without quotes removes nothing",
         "    memory \"flash\"\n        size = 1024;\n    ;\n    memory flash = NULL;\n"
         "    memory \"eeprom\"\n        size = 64;\n    ;\n",
         Words({{kFlash, 1024}, {kEeprom, 64}})},
        {"a block that runs into the entry's end",
         "    memory \"flash\"\n        size = 1024;\n    ;\n    memory lock\n        size = 1;\n",
         Words({{kFlash, 1024}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TempConf conf("part\n    desc = \"First\";\n    id = \"one\";\n    signature = 0x1e 0x90 0x01;\n" +
                            row.memories + ";\n" + second);
        const auto scan = ScanParts(conf.Path());
        ASSERT_EQ(scan.result, 2);
        EXPECT_EQ(scan.items, (std::vector<std::string>{"one (First) 0x1e9001", "two (Second) 0x1e9001"}));
        EXPECT_EQ(scan.Record(0), row.first);
        EXPECT_EQ(scan.Record(1), row.first) << "the child inherits what the parent has";
    }
}

// The real file of today's avrdude, where it is installed.
class DebianConfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kDebianConf))
            GTEST_SKIP() << kDebianConf << " is not installed";
        ASSERT_EQ(DetectConfLayout(kDebianConf), ConfLayout::Modern);
    }

    [[nodiscard]] static std::size_t Find(const testing::ScanResult& scan, const std::string& id)
    {
        for (std::size_t i = 0; i < scan.items.size(); ++i) {
            if (scan.items[i].substr(0, scan.items[i].find(' ')) == id)
                return i;
        }
        ADD_FAILURE() << id << " not listed";
        return scan.items.size();
    }
};

TEST_F(DebianConfTest, PartsCarryTheirSignaturesAndSizes)
{
    const auto scan = ScanParts(kDebianConf);
    ASSERT_GT(scan.result, 200);
    ASSERT_EQ(scan.parts.size(), scan.items.size());

    constexpr std::uint32_t rw = 0x3000001;
    struct Row {
        const char* id;
        const char* item;
        PartMemoryInfo record;
    };
    const Row rows[] = {
        {"m8", "m8 (ATmega8) 0x1e9307",
         Words({{kFlash, 8192}, {kEeprom, 512}, {kSignature, 3}, {kCalibration, 4}, {kLock, rw}, {kHfuse, rw},
                {kLfuse, rw}})},
        {"m328p", "m328p (ATmega328P) 0x1e950f",
         Words({{kFlash, 32768}, {kEeprom, 1024}, {kSignature, 3}, {kCalibration, 1}, {kLock, rw}, {kEfuse, rw},
                {kHfuse, rw}, {kLfuse, rw}})},
        {"t13a", "t13a (ATtiny13A) 0x1e9007",
         Words({{kFlash, 1024}, {kEeprom, 64}, {kSignature, 3}, {kCalibration, 2}, {kLock, rw}, {kHfuse, rw},
                {kLfuse, rw}})},
    };
    for (const Row& row : rows) {
        const std::size_t i = Find(scan, row.id);
        ASSERT_LT(i, scan.items.size());
        EXPECT_EQ(scan.items[i], row.item);
        EXPECT_EQ(scan.Record(i), row.record) << row.id;
    }

    // Every item reads "id (desc) 0x" and six hex digits: no empty id, no
    // entries run into one another, no template listed.
    for (const std::string& item : scan.items)
        EXPECT_TRUE(HasPartItemForm(item)) << item;
    // Every part has its flash, inherited or its own.
    for (std::size_t i = 0; i < scan.parts.size(); ++i)
        EXPECT_NE((*scan.parts[i])[kFlash], 0u) << scan.items[i];
}

TEST_F(DebianConfTest, ProgrammersTakeTheirParentsDescription)
{
    const auto scan = ScanProgrammers(kDebianConf);
    ASSERT_GT(scan.result, 100);
    for (const std::string& item : scan.items) {
        EXPECT_NE(item.front(), ' ') << item;
        EXPECT_EQ(item.find(" ()"), std::string::npos) << item;
    }
    EXPECT_EQ(scan.items[Find(scan, "usbasp")], "usbasp (USBasp, http://www.fischl.de/usbasp/)");
    EXPECT_EQ(scan.items[Find(scan, "avrisp2")], "avrisp2 (Atmel AVR ISP mkII)");
}

}  // namespace
}  // namespace velmora
