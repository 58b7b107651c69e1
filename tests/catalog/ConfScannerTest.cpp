#include "catalog/ConfScanner.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/catalog/CatalogTestFiles.h"

namespace velmora {
namespace {

using testing::CatalogFixture;
using testing::ExpectCrLfScansLikeLf;
using testing::ScanParts;
using testing::ScanProgrammers;
using testing::TempConf;
using testing::Words;

TEST(ExtractConfValueTest, CutsTheValueOutOfItsLine)
{
    struct Row {
        const char* line;
        const char* keyword;
        const char* value;
    };
    const Row rows[] = {
        {"    desc = \"ATmega99\";", "desc", "ATmega99"},
        {"    memory \"lfuse\"", "memory", "lfuse"},
        {"    signature = 0x1e 0x95 0x0f; # made up", "signature", "0x1e 0x95 0x0f"},
        {"        size = 0x400;", "size", "0x400"},
        {"  id = \"ab\", \"cd\";", "id", "ab\", \"cd"},
        {"    desc = \"ATmega99\";\r", "desc", "ATmega99"},
        {"\tid\t=\t\"t12\";\t", "id", "t12"},
        {"    desc = \"\";", "desc", ""},
        {"    desc = \"ATmega99\";", "id", ""},
        {"    Desc = \"ATmega99\";", "desc", ""},
        {"    size = # nothing before the comment", "size", ""},
        // The first occurrence counts, wherever it stands.
        {"    readsize = 256;", "size", "256"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ExtractConfValue(row.line, row.keyword), row.value) << row.line;
}

TEST(ConfIntegerValueTest, ReadsDecimalAndHexadecimalAndRejectsTheRest)
{
    struct Row {
        const char* text;
        std::int32_t value;
    };
    const Row rows[] = {
        {"1024", 1024},       {"0x400", 1024},      {"0X400", 1024},     {"$400", 1024},
        {"x400", 1024},       {"X1f", 31},          {"   12", 12},       {"-5", -5},
        {"+7", 7},            {"0", 0},             {"007", 7},          {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},                 {"0xFFFFFFFF", -1},  {"-0x10", -16},
        {"", -1},             {"four", -1},         {"12abc", -1},       {"1 024", -1},
        {"0x", -1},           {"$", -1},            {"-", -1},           {"2147483648", -1},
        {"0x100000000", -1},  {"12 ", -1},          {"\t12", -1},        {"0x1g", -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ConfIntegerValue(row.text), row.value) << '"' << row.text << '"';
}

TEST(SignatureTextTest, RemovesTwoSeparators)
{
    EXPECT_EQ(SignatureText("0x1e 0x95 0x0f"), "0x1e950f");
    EXPECT_EQ(SignatureText("0x1e 0x95 0x0f 0x01"), "0x1e950f 0x01");
    EXPECT_EQ(SignatureText("0x1e 0x95"), "0x1e95");
    EXPECT_EQ(SignatureText("0x1e0x95"), "0x1e0x95");
    EXPECT_EQ(SignatureText(""), "");
}

TEST(FileIsReadableTest, OnlyFilesThatOpen)
{
    const TempConf conf("x");
    EXPECT_TRUE(FileIsReadable(conf.Path()));
    EXPECT_FALSE(FileIsReadable(conf.Path() + ".missing"));
    EXPECT_FALSE(FileIsReadable(std::filesystem::temp_directory_path().string()));
    // Neither a named pipe (whose plain open waits for a writer) nor a device.
    const std::string pipe = conf.Path() + ".fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(FileIsReadable(pipe));
    std::filesystem::remove(pipe);
    EXPECT_FALSE(FileIsReadable("/dev/zero"));
}

TEST(LoadCatalogSectionTest, WorkedExample)
{
    const auto parts = ScanParts(CatalogFixture("classic_example.conf"));
    ASSERT_EQ(parts.result, 1);
    ASSERT_EQ(parts.parts.size(), 1u);
    EXPECT_EQ(parts.items[0], "m99 (ATmega99) 0x1e950f");
    EXPECT_EQ(parts.Record(0), Words({{kEeprom, 1024}, {kLfuse, 0x3000001}}));

    const auto programmers = ScanProgrammers(CatalogFixture("classic_example.conf"));
    EXPECT_EQ(programmers.result, 1);
    EXPECT_EQ(programmers.items, std::vector<std::string>{"usbasp (USBasp, http://www.fischl.de/usbasp/)"});
}

TEST(LoadCatalogSectionTest, ProgrammerEntriesAndTheirSection)
{
    const auto scan = ScanProgrammers(CatalogFixture("classic_programmers.conf"));
    const std::vector<std::string> expected = {
        "commented (Comments skipped)",
        "trailing (Keyword followed by other text)",
        " (A blank line stands for the id)",
        "nodesc ()",
        "ab\", \"cd (Two ids)",
    };
    EXPECT_EQ(scan.items, expected);
    EXPECT_EQ(scan.result, 5);
    // Programmer lines in the part section are no part entries.
    EXPECT_EQ(ScanParts(CatalogFixture("classic_programmers.conf")).result, 0);
}

TEST(LoadCatalogSectionTest, PartEntriesWithOddBlocks)
{
    const auto scan = ScanParts(CatalogFixture("classic_parts.conf"));
    ASSERT_EQ(scan.result, 3);
    ASSERT_EQ(scan.parts.size(), 3u);
    const std::vector<std::string> expected = {
        // The search for "signature" took the signature block's opening line.
        "nosig (No signature line) ",
        "odd (Odd blocks) 0x1e950f 0x01",
        "tabs (Tabs) 0x1e910a",
    };
    EXPECT_EQ(scan.items, expected);
    // ...so that block's size is not recorded.
    EXPECT_EQ(scan.Record(0), Words({{kFlash, 2048}}));
    EXPECT_EQ(scan.Record(1), Words({
                                  {kLockbits, 0x1000001},    // "lockbits" fills word 5, "Flash" nothing
                                  {kHfuse, 1},               // size after read and write: the size alone
                                  {kEfuse, 0x1000001},       // read and write on one line: read only
                                  {kEeprom, 1024},           // 0x400
                                  {kCalibration, 0xFFFFFFFF},  // "four"
                                  {kLock, 0xFFFFFFFF},       // empty size, then a read line
                              }));
    EXPECT_EQ(scan.Record(2), Words({{kFuse, 0x3000001}, {kLock, 1}}));
}

TEST(LoadCatalogSectionTest, CrLfLineEndsGiveTheSameResults)
{
    for (const char* name : {"classic_example.conf", "classic_programmers.conf", "classic_parts.conf"})
        ExpectCrLfScansLikeLf(name);
}

TEST(LoadCatalogSectionTest, MissingHeaders)
{
    const TempConf noHeaders("programmer\n  id = \"a\";\n  desc = \"A\";\npart\n  id = \"p\";\n");
    EXPECT_EQ(ScanProgrammers(noHeaders.Path()).result, 0);
    EXPECT_EQ(ScanParts(noHeaders.Path()).result, 0);

    // Without "# PART DEFINITIONS" the programmer scan runs to the end.
    const TempConf noPartHeader(
        "# PROGRAMMER DEFINITIONS\nprogrammer\n  id = \"a\";\n  desc = \"A\";\n"
        "# PARTS\npart\n  id = \"p\";\n  desc = \"P\";\nprogrammer\n  id = \"z\";\n  desc = \"Z\";\n");
    const auto programmers = ScanProgrammers(noPartHeader.Path());
    EXPECT_EQ(programmers.items, (std::vector<std::string>{"a (A)", "z (Z)"}));
    EXPECT_EQ(ScanParts(noPartHeader.Path()).result, 0);
}

TEST(LoadCatalogSectionTest, EndOfFileInsideAnEntry)
{
    struct Row {
        const char* tail;  // after "# PART DEFINITIONS\n"
        const char* item;
        PartMemoryInfo record;
    };
    const Row rows[] = {
        {"part\n", " () ", {}},
        {"part\n  id = \"p\";\n", "p () ", {}},
        {"part\n  id = \"p\";\n  desc = \"P\";", "p (P) ", {}},
        {"part\n  id = \"p\";\n  desc = \"P\";\n  signature = 0x1e 0x93 0x07;", "p (P) 0x1e9307", {}},
        // Cut off inside a block; the last line has no line end and still counts.
        {"part\n  id = \"p\";\n  desc = \"P\";\n  signature = 0x1e 0x93 0x07;\n  memory \"flash\"\n    size = 8192;",
         "p (P) 0x1e9307", Words({{kFlash, 8192}})},
        {"part\n  id = \"p\";\n  desc = \"P\";\n  signature = 0x1e 0x93 0x07;\n  memory \"hfuse\"\n    size = 1;\n"
         "    read = \"x\";\n",
         "p (P) 0x1e9307", Words({{kHfuse, 0x1000001}})},
    };
    for (const Row& row : rows) {
        const TempConf conf(std::string("# PART DEFINITIONS\n") + row.tail);
        const auto scan = ScanParts(conf.Path());
        ASSERT_EQ(scan.result, 1) << row.tail;
        EXPECT_EQ(scan.items[0], row.item) << row.tail;
        EXPECT_EQ(scan.Record(0), row.record) << row.tail;
    }

    const TempConf programmer("# PROGRAMMER DEFINITIONS\nprogrammer\n  id = \"last\";\n  desc = \"No line end\";");
    EXPECT_EQ(ScanProgrammers(programmer.Path()).items, std::vector<std::string>{"last (No line end)"});
}

TEST(LoadCatalogSectionTest, ClearsTheItemsAndOnlyAppendsRecords)
{
    PartList parts;
    parts.push_back(std::make_unique<PartMemoryInfo>(Words({{kFlash, 1}})));
    std::vector<std::string> items = {"left over"};
    const int count = LoadCatalogSection(CatalogFixture("classic_example.conf"), kPartHeader, std::nullopt, items,
                                         "part", &parts);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(items, std::vector<std::string>{"m99 (ATmega99) 0x1e950f"});
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ((*parts[0])[kFlash], 1u);
}

// A line holds at most 1999 bytes before its LF; a longer one is a failed
// read, not a shortened line.
TEST(LoadCatalogSectionBadInputTest, LongLines)
{
    const std::string head = "# PROGRAMMER DEFINITIONS\nprogrammer\n  id = \"first\";\n  desc = \"First\";\n";
    const std::string entry = "programmer\n  id = \"second\";\n  desc = \"Second\";\n";
    struct Row {
        std::string longLine;
        int result;
    };
    const Row rows[] = {
        {"#" + std::string(1998, 'x'), 2},         // 1999 bytes: fits
        {"#" + std::string(1997, 'x') + "\r", 2},  // 1999 bytes with the CR of a CR LF file
        {"#" + std::string(1999, 'x'), kScanFailed},
        {"#" + std::string(4999, 'x'), kScanFailed},
    };
    for (const Row& row : rows) {
        const TempConf conf(head + row.longLine + "\n" + entry);
        const auto scan = ScanProgrammers(conf.Path());
        EXPECT_EQ(scan.result, row.result) << row.longLine.size();
        // What was read before the failure stays listed.
        ASSERT_FALSE(scan.items.empty());
        EXPECT_EQ(scan.items[0], "first (First)");
    }

    // A long last line without a line end fails the same way.
    const TempConf last(head + std::string(5000, 'y'));
    EXPECT_EQ(ScanProgrammers(last.Path()).result, kScanFailed);

    // A long line inside a part's block: the part read so far is lost with
    // the read, the parts before stay, items and records still pair up.
    const TempConf part("# PART DEFINITIONS\npart\n  id = \"a\";\n  desc = \"A\";\n  signature = 0x1e 0x90 0x01;\n"
                        "#----------------------------\n"
                        "part\n  id = \"b\";\n  desc = \"B\";\n  signature = 0x1e 0x90 0x02;\n  memory \"flash\"\n" +
                        std::string(5000, ' ') + "size = 1;\n");
    const auto parts = ScanParts(part.Path());
    EXPECT_EQ(parts.result, kScanFailed);
    EXPECT_EQ(parts.items, std::vector<std::string>{"a (A) 0x1e9001"});
    EXPECT_EQ(parts.parts.size(), 1u);
}

TEST(LoadCatalogSectionBadInputTest, MissingFile)
{
    std::vector<std::string> items = {"stale"};
    EXPECT_EQ(LoadCatalogSection("/nonexistent/avrdude.conf", kProgrammerHeader, std::string_view(kPartHeader),
                                 items, "programmer", nullptr),
              kScanFailed);
    EXPECT_TRUE(items.empty());
    // A folder opens on some systems but never reads.
    EXPECT_EQ(ScanParts(std::filesystem::temp_directory_path().string()).result, kScanFailed);
}

// Random bytes with the keywords sprinkled in: the scan ends, the lists pair
// up, and nothing is read or written outside the line buffer.
TEST(LoadCatalogSectionBadInputTest, BinaryGarbage)
{
    const std::string fragments[] = {"# PROGRAMMER DEFINITIONS\n", "# PART DEFINITIONS\n", "programmer\n",
                                     "part\n", "  memory \"lfuse\"\n", "    size = ", "    read = \"", " ;\n",
                                     "#----------------------------\n", "  signature = 0x1e", "\r\n",
                                     std::string(1, '\0'), "    desc = \"x\";\n"};
    std::mt19937 random(20121010);
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        while (bytes.size() < 20000) {
            if (random() % 8 == 0) {
                bytes += fragments[random() % std::size(fragments)];
            } else {
                const auto run = random() % 120;
                for (unsigned i = 0; i < run; ++i)
                    bytes += static_cast<char>(random() % 256);
            }
        }
        // One round in four has a long stretch without a line end, which the
        // part scan, reading to the end, always meets.
        if (round % 4 == 3)
            bytes.insert(bytes.size() / 2, std::string(3000, 'z'));
        const TempConf conf(bytes);
        const auto programmers = ScanProgrammers(conf.Path());
        const auto parts = ScanParts(conf.Path());
        for (const auto* scan : {&programmers, &parts}) {
            EXPECT_TRUE(scan->result == kScanFailed || scan->result == static_cast<int>(scan->items.size()))
                << "round " << round;
        }
        EXPECT_EQ(parts.parts.size(), parts.items.size()) << "round " << round;
        if (round % 4 == 3) {
            EXPECT_EQ(parts.result, kScanFailed) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace velmora
