#include "sim/CommandLine.h"

#include <gtest/gtest.h>

namespace velmora::sim {
namespace {

TEST(CommandLineTest, TakesVelmorasCommandLineInAnyOrder)
{
    const std::vector<std::vector<std::string>> orders = {
        {"-c", "usbasp", "-P", "usb", "-p", "m8", "-D", "-q", "-U", "flash:r:velmora1.tmp:r"},
        {"-q", "-U", "flash:r:velmora1.tmp:r", "-D", "-p", "m8", "-P", "usb", "-c", "usbasp"},
        {"-cusbasp", "-Pusb", "-pm8", "-Dq", "-Uflash:r:velmora1.tmp:r"},
        // Empty user parameters leave an empty word when the line is split at blanks.
        {"-c", "usbasp", "-P", "usb", "-p", "m8", "", "-D", "-q", "-U", "flash:r:velmora1.tmp:r"},
        // Words of no option are ignored, as the real tool ignores them.
        {"-c", "usbasp", "stray", "-P", "usb", "-p", "m8", "-", "-D", "-q", "-U", "flash:r:velmora1.tmp:r", "x"},
    };
    for (const auto& args : orders) {
        const ParsedCommandLine parsed = ParseCommandLine(args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        const SimOptions& options = *parsed.options;
        EXPECT_EQ(options.programmer, "usbasp");
        EXPECT_EQ(options.port, "usb");
        EXPECT_EQ(options.part, "m8");
        EXPECT_TRUE(options.noAutoErase);
        EXPECT_EQ(options.quiet, 1);
        ASSERT_EQ(options.updates.size(), 1u);
        EXPECT_EQ(options.updates[0].memory, "flash");
        EXPECT_EQ(options.updates[0].file, "velmora1.tmp");
    }
}

TEST(CommandLineTest, KeepsRepeatedUpdatesInOrderAndCountsRepeatedFlags)
{
    const ParsedCommandLine parsed = ParseCommandLine(
        {"-qq", "-v", "-e", "-F", "-V", "-n", "-u", "-B", "10", "-b", "19200", "-i", "5", "-x",
         "devcode=0x20", "-U", "hfuse:w:0xd8:m", "-U", "lfuse:w:0xe4:m"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const SimOptions& options = *parsed.options;
    EXPECT_EQ(options.quiet, 2);
    EXPECT_EQ(options.verbose, 1);
    EXPECT_TRUE(options.erase && options.force && options.noVerify && options.noWrite &&
                options.noSafemode);
    ASSERT_EQ(options.updates.size(), 2u);
    EXPECT_EQ(options.updates[0].memory, "hfuse");
    EXPECT_EQ(options.updates[1].memory, "lfuse");
    EXPECT_EQ(options.updates[1].file, "0xe4");
}

TEST(CommandLineTest, RefusesBadCommandLinesWithAMessage)
{
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const Row rows[] = {
        {{"-c", "usbasp", "-p"}, "avrdude: option requires an argument -- 'p'\nUsage:"},
        {{"-c", "usbasp", "-U"}, "avrdude: option requires an argument -- 'U'\n"},
        {{"-Z"}, "avrdude: invalid option -- 'Z'\n"},
        {{"-b", "fast"}, "avrdude: invalid baud rate specified 'fast'\n"},
        {{"-B", "1x"}, "avrdude: invalid bit clock period specified '1x'\n"},
        {{"-t"}, "avrdude-sim: option -t is not simulated\n"},
        {{"-U", "flash:r:x.bin:z"}, "avrdude: invalid file format 'z' in update operation\n"
                                    "avrdude: error parsing update operation 'flash:r:x.bin:z'\n"},
    };
    for (const Row& row : rows) {
        const ParsedCommandLine parsed = ParseCommandLine(row.args);
        EXPECT_FALSE(parsed.options) << row.message;
        EXPECT_EQ(parsed.error.rfind(row.message, 0), 0u) << parsed.error;
    }
}

// -T as each generation's getopt takes it: a terminal line kept in its place
// among the -U where the tool has a terminal (avrdude 7.2 on), an unknown
// option with that generation's usage text otherwise.
TEST(CommandLineTest, TakesTerminalLinesOnlyWhereTheGenerationHasThem)
{
    const std::vector<std::string> args{"-U", "fuse5:w:0xf7:m", "-T", "config -f", "-Tconfig", "-U", "lock:r:-:h"};
    const ParsedCommandLine modern = ParseCommandLine(args, TextsOf(Dialect::V8_1));
    ASSERT_TRUE(modern.options) << modern.error;
    const std::vector<UpdateRequest>& steps = modern.options->updates;
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].memory, "fuse5");
    EXPECT_FALSE(steps[0].terminalLine);
    EXPECT_EQ(steps[1].terminalLine, "config -f");
    EXPECT_EQ(steps[2].terminalLine, "config");
    EXPECT_EQ(steps[3].memory, "lock");

    for (const Dialect older : {Dialect::V7_1, Dialect::Classic}) {
        const ParsedCommandLine refused = ParseCommandLine(args, TextsOf(older));
        EXPECT_FALSE(refused.options);
        EXPECT_TRUE(refused.usageShown);
        EXPECT_EQ(refused.error, "avrdude: invalid option -- 'T'\n" + UsageText(TextsOf(older)));
    }
    EXPECT_TRUE(UsageText(TextsOf(Dialect::V7_1)).ends_with("avrdude version 7.1, URL: <https://github.com/avrdudes/avrdude>\n"));
    EXPECT_EQ(UsageText(TextsOf(Dialect::Classic)), UsageText());
    // A -T with nothing after it is getopt's missing argument.
    const ParsedCommandLine bare = ParseCommandLine({"-T"}, TextsOf(Dialect::V8_1));
    EXPECT_EQ(bare.error.rfind("avrdude: option requires an argument -- 'T'\n", 0), 0u) << bare.error;
}

TEST(CommandLineTest, ParsesTheFormsOfAnUpdate)
{
    struct Row {
        std::string text;
        std::string memory;
        UpdateOp op;
        std::string file;
        FileFormat format;
    };
    const Row rows[] = {
        {"flash:r:velmora1.tmp:r", "flash", UpdateOp::Read, "velmora1.tmp", FileFormat::Raw},
        {"signature:r:velmora1.tmp:h", "signature", UpdateOp::Read, "velmora1.tmp",
         FileFormat::HexText},
        {"hfuse:w:0xd8:m", "hfuse", UpdateOp::Write, "0xd8", FileFormat::Immediate},
        {"eeprom:v:image.eep:i", "eeprom", UpdateOp::Verify, "image.eep", FileFormat::IntelHex},
        // Without a format a read gives raw bytes and a write detects the format.
        {"eeprom:r:image.bin", "eeprom", UpdateOp::Read, "image.bin", FileFormat::Raw},
        {"eeprom:w:image.bin", "eeprom", UpdateOp::Write, "image.bin", FileFormat::Auto},
        {"flash:w:image.hex:a", "flash", UpdateOp::Write, "image.hex", FileFormat::Auto},
        // A bare file name is a Flash write.
        {"image.hex", "flash", UpdateOp::Write, "image.hex", FileFormat::Auto},
        // A Windows drive is no format; a format after it still is.
        {"flash:w:C:\\avr\\image.hex", "flash", UpdateOp::Write, "C:\\avr\\image.hex",
         FileFormat::Auto},
        {"flash:w:C:\\avr\\image.hex:i", "flash", UpdateOp::Write, "C:\\avr\\image.hex",
         FileFormat::IntelHex},
    };
    for (const Row& row : rows) {
        const ParsedUpdate parsed = ParseUpdate(row.text);
        ASSERT_TRUE(parsed.request) << row.text << ": " << parsed.error;
        EXPECT_EQ(parsed.request->memory, row.memory) << row.text;
        EXPECT_EQ(parsed.request->op, row.op) << row.text;
        EXPECT_EQ(parsed.request->file, row.file) << row.text;
        EXPECT_EQ(parsed.request->format, row.format) << row.text;
    }
}

TEST(CommandLineTest, RefusesBrokenUpdates)
{
    const std::pair<std::string, std::string> rows[] = {
        {"flash:x:image.bin:r", "avrdude: invalid I/O mode 'x' in update operation\n"},
        {"flash:r", "avrdude: invalid update operation\n"},
        {"flash:rw:image.bin", "avrdude: invalid update operation\n"},
        {":r:image.bin:r", "avrdude: invalid update operation: no memory type\n"},
        {"flash:r::r", "avrdude: invalid update operation: no file name\n"},
        {"flash:r:image.bin:", "avrdude: invalid file format '' in update operation\n"},
        {"flash:r:image.bin:hex", "avrdude: invalid file format 'hex' in update operation\n"},
        {"flash:r:image.srec:s", "avrdude-sim: file format 's' is not simulated"},
    };
    for (const auto& [text, message] : rows) {
        const ParsedUpdate parsed = ParseUpdate(text);
        EXPECT_FALSE(parsed.request) << text;
        EXPECT_EQ(parsed.error.rfind(message, 0), 0u) << text << ": " << parsed.error;
        EXPECT_NE(parsed.error.find("avrdude: error parsing update operation '" + text + "'\n"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace velmora::sim
