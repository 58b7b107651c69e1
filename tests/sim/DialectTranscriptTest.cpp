// The stand-in tool in the dialect of avrdude 7.1 and 8.1, held against runs
// of the real tools (tests/tool/fixtures/avrdude-VERSION): the same command line must
// give the transcript's lines in order, its exit status and its result files.
#include "sim/SimBoard.h"
#include "sim/Dialect.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"

namespace velmora::sim {
namespace {

std::string ReadFixture(const std::string& version, const std::string& name)
{
    std::ifstream in(std::string(VELMORA_SIM_FIXTURES) + "/avrdude-" + version + "/" + name,
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

// The demo catalog with the two other parts that share the ATmega328P's
// signature in the real tool's catalog, after it as there, so that 8.1's
// signature line can name all three.
std::string CatalogWithTwins()
{
    std::ifstream in(testing::DemoConfPath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    for (const auto& [id, desc] : {std::pair{"ata6614q", "ATA6614Q"}, std::pair{"lgt8f328p", "LGT8F328P"}})
        text << "\n#------------------------------------------------------------\n# " << desc
             << "\n#------------------------------------------------------------\n\npart\n    id               = \"" << id << "\";\n    desc             = \"" << desc
             << "\";\n    signature        = 0x1e 0x95 0x0f;\n  ;\n";
    return text.str();
}

// The facts of one real run: "args: ...", "exit: N", "velmora1.tmp: ...".
struct Meta {
    std::vector<std::string> args;
    int exit = -1;
    bool leftFile1 = false;
    bool leftFile2 = false;
};

Meta ParseMeta(const std::string& text)
{
    Meta meta;
    for (const std::string& line : Lines(text)) {
        if (line.starts_with("args: ")) {
            std::istringstream words(line.substr(6, line.find(" (") - 6));
            std::string word;
            while (words >> word)
                meta.args.push_back(word);
        } else if (line.starts_with("exit: ")) {
            meta.exit = std::stoi(line.substr(6));
        }
        meta.leftFile1 = meta.leftFile1 || line.starts_with("velmora1.tmp:");
        meta.leftFile2 = meta.leftFile2 || line.starts_with("velmora2.tmp:");
    }
    return meta;
}

// The transcript lines the stand-in must write too. Left out: the entries of
// the "Valid parts/programmers" lists (the demo catalog is smaller than the
// real one), the page count of a write (the catalog records hold no page
// sizes) and the serial ports the host happened to have.
bool IsKeyLine(const std::string& line)
{
    if (line.empty())
        return false;
    if (line.starts_with("  ") && Has(line, " = "))
        return false;
    if (Has(line, " pages and ") || line == "  -P /dev/ttyS0" ||
        line.starts_with("A possible candidate serial port") || line.starts_with("Note that above port") ||
        line.starts_with("Also note there may be other"))
        return false;
    return true;
}

// Every key line of `expected` as a whole line of `actual`, in order.
::testing::AssertionResult KeyLinesInOrder(const std::string& actual, const std::vector<std::string>& expected)
{
    const std::vector<std::string> lines = Lines(actual);
    std::size_t at = 0;
    for (const std::string& line : expected) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "line \"" << line << "\" missing (in order) from:\n" << actual;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* name;
    const char* board;   // more [board] keys
    std::size_t keyLines = 0;  // only the first ones count (0: all)
};

const Case kCases[] = {
    {"sig-ok", ""},
    {"sig-mismatch", ""},
    {"sig-mismatch-F", ""},
    {"sig-calib", ""},
    {"flash-write", ""},
    {"flash-read", ""},
    {"eeprom-read", ""},
    {"erase", ""},
    {"fuses-read", ""},
    {"efuse-read", ""},
    {"unknown-memory", ""},
    {"unknown-part", ""},
    {"unknown-programmer", ""},
    {"port-missing", ""},
    {"port-silent", "responding=no\n"},
    {"usbasp-absent", ""},
    // The usage text itself is the stand-in's own.
    {"bad-option", "", 1},
};

TEST(DialectTranscriptTest, EachCaseGivesTheRealToolsLinesStatusAndFiles)
{
    for (const char* version : {"7.1", "8.1"}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(version) + " " + c.name);
            const std::string transcript = ReadFixture(version, std::string(c.name) + ".log");
            const Meta meta = ParseMeta(ReadFixture(version, std::string(c.name) + ".meta"));
            ASSERT_FALSE(transcript.empty());
            ASSERT_FALSE(meta.args.empty());

            testing::ProgramFolder folder(CatalogWithTwins());
            folder.WriteSimSettings(std::string("[board]\nchip=m328p\nports=PTY\ndialect=") + version + "\n" +
                                    c.board);
            folder.WriteFile("small.bin", std::string(300, '\x5a'));
            std::ostringstream err;
            std::ostringstream out;
            const int status = RunSimTool(meta.args, err, out);

            std::vector<std::string> keyLines;
            for (const std::string& line : Lines(transcript)) {
                if (IsKeyLine(line))
                    keyLines.push_back(line);
            }
            if (c.keyLines > 0)
                keyLines.resize(c.keyLines);
            ASSERT_FALSE(keyLines.empty());
            EXPECT_TRUE(KeyLinesInOrder(err.str(), keyLines));
            EXPECT_EQ(status, meta.exit);
            EXPECT_EQ(folder.Exists("velmora1.tmp"), meta.leftFile1);
            EXPECT_EQ(folder.Exists("velmora2.tmp"), meta.leftFile2);
            // What a front end looks for is there exactly when the real tool wrote it.
            for (const char* telltale : {"Thank you.", "ignature =", "rror"})
                EXPECT_EQ(Has(err.str(), telltale), Has(transcript, telltale)) << telltale << " in:\n" << err.str();
        }
    }
}

// The real runs failed their verification on the boot loader, which keeps no
// EEPROM writes; on the simulated chip a lock bit once programmed does the
// same. The lines are the transcripts' (eeprom-write) with this chip's bytes.
TEST(DialectTranscriptTest, AVerificationFailureIsWordedAsTheRealTool)
{
    struct Row {
        const char* version;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"7.1",
         {"avrdude: reading input file 0xff for lock", "         with 1 byte in 1 section within [0, 0]",
          "avrdude: writing 1 byte lock ...", "avrdude: 1 byte of lock written",
          "avrdude: verifying lock memory against 0xff", "avrdude warning: verification mismatch",
          "        device 0xfc != input 0xff at addr 0x0000 (error)", "avrdude error: verification mismatch",
          "avrdude done.  Thank you."}},
        {"8.1",
         {"Reading 1 byte for lock from input file 0xff", "Writing 1 byte (0xFF) to lock, 1 byte written",
          "Warning: lock verification mismatch", "  device 0xfc != input 0xff at addr 0x0000 (error)",
          "Error: lock verification mismatch", "Avrdude done.  Thank you."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        testing::ProgramFolder folder;
        folder.WriteSimSettings(std::string("[board]\nchip=m328p\nports=PTY\ndialect=") + row.version + "\n");
        const std::vector<std::string> base{"-c", "arduino", "-P", "PTY", "-p", "m328p", "-D", "-q", "-U"};
        std::ostringstream ignored;
        std::vector<std::string> program = base;
        program.push_back("lock:w:0xfc:m");
        ASSERT_EQ(RunSimTool(program, ignored, ignored), 0) << ignored.str();
        std::vector<std::string> unlock = base;
        unlock.push_back("lock:w:0xff:m");
        std::ostringstream err;
        EXPECT_EQ(RunSimTool(unlock, err, ignored), 1);
        EXPECT_TRUE(KeyLinesInOrder(err.str(), row.lines));
    }
}

TEST(DialectTranscriptTest, TemplatesFillTheirFieldsAndKeepEverythingElse)
{
    const TextFields fields{{"mem", "flash"}, {"count", ByteCount(1)}, {"empty", ""}};
    const std::pair<const char*, std::string> rows[] = {
        {"Writing {count} to {mem}", "Writing 1 byte to flash"},
        {"{mem}{mem}{empty}.", "flashflash."},
        // Braces that are no field stay as they are.
        {"{other} {mem", "{other} {mem"},
        {"{", "{"},
        {"", ""},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(FillText(text, fields), expected) << text;
    EXPECT_EQ(ByteCount(300), "300 bytes");
    EXPECT_EQ(ErrorLine(TextsOf(Dialect::V8_1), "avrdude: one\nno prefix\navrdude: two\n"),
              "Error: one\nno prefix\nError: two\n");
    EXPECT_EQ(ErrorLine(TextsOf(Dialect::Classic), "avrdude: one\n"), "avrdude: one\n");
}

TEST(DialectTranscriptTest, TheClassicDialectIsTheDefault)
{
    // The same run with and without the key: byte for byte the same texts.
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        testing::ProgramFolder folder;
        folder.WriteSimSettings(i == 0 ? "[board]\n" : "[board]\ndialect=classic\n");
        std::ostringstream err;
        std::ostringstream out;
        EXPECT_EQ(RunSimTool({"-c", "usbasp", "-P", "usb", "-p", "t12", "-F", "-D", "-q", "-U",
                              "eeprom:w:0x12:m", "-U", "signature:r:velmora1.tmp:h"},
                             err, out),
                  0);
        texts[i] = err.str();
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_TRUE(Has(texts[0], "avrdude: Device signature = 0x1e9307\n")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "avrdude: writing eeprom (1 bytes):\n")) << texts[0];
    EXPECT_TRUE(Has(texts[0], "\navrdude done.  Thank you.\n\n")) << texts[0];
}

}  // namespace
}  // namespace velmora::sim
