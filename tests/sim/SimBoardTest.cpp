// The stand-in tool run as Velmora runs it: a process of its own, started as
// avrdude.exe in the program folder, its diagnostics on standard error.
#include "sim/SimBoard.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/ProgramFolder.h"

extern char** environ;

namespace velmora::sim {
namespace {

constexpr const char* kErrFile = "tool-stderr.txt";
constexpr const char* kOutFile = "tool-stdout.txt";

// Starts ./avrdude.exe in the current directory, standard error and output
// into files there (a pipe could fill up and stall a long list).
pid_t StartTool(const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, kOutFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, kErrFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{"./avrdude.exe"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// The exit status once the process has ended, nothing while it runs.
std::optional<int> Poll(pid_t pid, bool wait)
{
    int status = 0;
    if (waitpid(pid, &status, wait ? 0 : WNOHANG) != pid)
        return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ToolResult {
    int status = -1;
    std::string err;
    std::string out;
};

ToolResult RunTool(const testing::ProgramFolder& folder, const std::vector<std::string>& args)
{
    const pid_t pid = StartTool(args);
    if (pid < 0)
        return {};
    ToolResult result;
    result.status = Poll(pid, true).value_or(-1);
    result.err = folder.ReadFile(kErrFile);
    result.out = folder.ReadFile(kOutFile);
    return result;
}

// Velmora's command line: base, user parameters, " -D" but for the erase, " -q ".
std::vector<std::string> Velmora(std::vector<std::string> operation, const std::string& part = "m8",
                                 const std::string& port = "usb")
{
    std::vector<std::string> args{"-c", "usbasp", "-P", port, "-p", part, "-D", "-q"};
    args.insert(args.end(), operation.begin(), operation.end());
    return args;
}

// Every fragment in `text`, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts)
{
    std::size_t from = 0;
    for (const std::string& part : parts) {
        const std::size_t at = text.find(part, from);
        if (at == std::string::npos)
            return ::testing::AssertionFailure()
                   << "\"" << part << "\" missing (in order) from:\n"
                   << text;
        from = at + part.size();
    }
    return ::testing::AssertionSuccess();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

constexpr const char* kThankYou = "avrdude done.  Thank you.\n";

TEST(SimBoardTest, EachOutcomeHasTheToolsTextsAndExitStatus)
{
    struct Row {
        const char* name;
        std::string ini;
        std::vector<std::string> args;
        std::vector<std::string> texts;
        std::vector<std::string> absent;
        int status;
    };
    const std::vector<std::string> readSignature{"-U", "signature:r:velmora1.tmp:h"};
    const Row rows[] = {
        {"success",
         "",
         Velmora(readSignature),
         {"avrdude: AVR device initialized and ready to accept instructions\n",
          "avrdude: Device signature = 0x1e9307\n", "avrdude: reading signature memory:\n",
          "avrdude: writing output file \"velmora1.tmp\"\n", "avrdude: safemode: Fuses OK\n",
          kThankYou},
         {"Expected signature", "Reading |"},
         0},
        {"without -q the progress bars show",
         "",
         {"-c", "usbasp", "-P", "usb", "-p", "m8", "-U", "signature:r:velmora1.tmp:h"},
         {"avrdude: AVR device initialized", "Reading | ####", "avrdude: reading signature",
          "Reading | ####", kThankYou},
         {},
         0},
        {"unknown programmer",
         "",
         {"-c", "nosuch", "-P", "usb", "-p", "m8", "-q", "-U", "signature:r:velmora1.tmp:h"},
         {"avrdude: Can't find programmer id \"nosuch\"\n", "\nValid programmers are:\n",
          "  arduino          = Arduino\n", "  usbasp           = USBasp, http://www.fischl.de/usbasp/\n"},
         {"Thank you.", "Device signature"},
         1},
        {"unknown part",
         "",
         Velmora(readSignature, "m99"),
         {"avrdude: AVR Part \"m99\" not found.\n", "Valid parts are:\n", "  c128     = AT90CAN128\n",
          "  m8       = ATmega8\n"},
         {"Thank you.", "Device signature"},
         1},
        {"port that does not open",
         "",
         Velmora(readSignature, "m8", "com9"),
         {"avrdude: ser_open(): can't open device \"com9\": No such file or directory\n",
          kThankYou},
         {"Device signature"},
         1},
        {"ports of the board",
         "[board]\nports=COM3\n",
         Velmora(readSignature, "m8", "com3"),
         {"Device signature = 0x1e9307\n", kThankYou},
         {},
         0},
        {"board that does not respond",
         "[board]\nresponding=no\n",
         Velmora(readSignature),
         {"avrdude: AVR device not responding\n", "avrdude: initialization failed, rc=-1\n",
          kThankYou},
         {"Device signature", "initialized"},
         1},
        {"another chip on the board",
         "[board]\nchip=t13\n",
         Velmora(readSignature, "t13"),
         {"avrdude: Device signature = 0x1e9007\n", kThankYou},
         {"Expected signature"},
         0},
        {"signature mismatch",
         "",
         Velmora(readSignature, "t12"),
         {"avrdude: Device signature = 0x1e9307\n",
          "avrdude: Expected signature for ATtiny12 is 1E 90 05\n",
          "         Double check chip, or use -F to override this check.\n", kThankYou},
         {"reading signature memory", "Fuses OK"},
         1},
        {"signature mismatch with -F",
         "",
         Velmora({"-F", "-U", "signature:r:velmora1.tmp:h"}, "t12"),
         {"avrdude: Device signature = 0x1e9307\n",
          "avrdude: Expected signature for ATtiny12 is 1E 90 05\n",
          "avrdude: reading signature memory:\n", kThankYou},
         {"Double check chip"},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::ProgramFolder folder;
        if (!row.ini.empty())
            folder.WriteSimSettings(row.ini);
        const ToolResult result = RunTool(folder, row.args);
        EXPECT_EQ(result.status, row.status);
        EXPECT_TRUE(InOrder(result.err, row.texts));
        for (const std::string& text : row.absent)
            EXPECT_FALSE(Has(result.err, text)) << text << " in:\n" << result.err;
        // No -U is done after a failure before the operations.
        EXPECT_EQ(folder.Exists("velmora1.tmp"), row.status == 0);
    }
}

TEST(SimBoardTest, MismatchWithForceReadsTheChipOnTheBoard)
{
    testing::ProgramFolder folder;
    ASSERT_EQ(RunTool(folder, Velmora({"-F", "-U", "signature:r:velmora1.tmp:h"}, "t12")).status, 0);
    EXPECT_EQ(folder.ReadFile("velmora1.tmp"), "0x1e,0x93,0x07\n");
    // Without -F nothing is written to the chip either.
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:w:0x55:m"}, "t12")).status, 1);
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:r:velmora1.tmp:r"})).status, 0);
    EXPECT_EQ(folder.ReadFile("velmora1.tmp"), std::string(512, '\xff'));
}

TEST(SimBoardTest, FreshChipHasFactoryValues)
{
    testing::ProgramFolder folder;
    const ToolResult result = RunTool(
        folder, Velmora({"-U", "flash:r:flash.bin:r", "-U", "eeprom:r:eeprom.bin:r", "-U",
                         "signature:r:sig.txt:h", "-U", "calibration:r:cal.txt:h", "-U",
                         "lock:r:lock.txt:h", "-U", "hfuse:r:hfuse.txt:h", "-U",
                         "lfuse:r:lfuse.txt:h"}));
    ASSERT_EQ(result.status, 0) << result.err;
    // An empty Flash reads as an empty file: trailing 0xFF bytes are dropped.
    EXPECT_EQ(folder.ReadFile("flash.bin"), "");
    EXPECT_EQ(folder.ReadFile("eeprom.bin"), std::string(512, '\xff'));
    EXPECT_EQ(folder.ReadFile("sig.txt"), "0x1e,0x93,0x07\n");
    EXPECT_EQ(folder.ReadFile("cal.txt").size(), std::string("0x00,0x00,0x00,0x00\n").size());
    EXPECT_EQ(folder.ReadFile("lock.txt"), "0xff\n");
    EXPECT_EQ(folder.ReadFile("hfuse.txt"), "0xd9\n");
    EXPECT_EQ(folder.ReadFile("lfuse.txt"), "0xe1\n");

    folder.WriteSimSettings("[board]\nchip=t13\n");
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "lfuse:r:lfuse.txt:h", "-U", "calibration:r:cal.txt:h"},
                                      "t13"))
                  .status,
              0);
    EXPECT_EQ(folder.ReadFile("lfuse.txt"), "0x6a\n");
    EXPECT_EQ(folder.ReadFile("cal.txt").size(), std::string("0x00,0x00\n").size());
}

TEST(SimBoardTest, WritesComeBackInEveryFormat)
{
    const std::string ff(2 * 32, 'F');
    struct Row {
        std::string memory;
        std::string inputName;  // the -U file, or the value for "m"
        std::string input;      // the file's contents
        char format;
        char readFormat;
        std::string expected;
    };
    const Row rows[] = {
        // Flash reads end at the last programmed word.
        {"flash", "in.bin", std::string("\x0c\x94\x34", 3), 'r', 'r', std::string("\x0c\x94\x34\xff", 4)},
        {"flash", "in.hex", ":040000000C94340028\n:00000001FF\n", 'i', 'i',
         ":040000000C94340028\n:00000001FF\n"},
        {"flash", "in.txt", "0x0c,0x94,0x34,0x00\n", 'h', 'h', "0x0c,0x94,0x34,0x00\n"},
        {"flash", "0x0c,0x94", "", 'm', 'h', "0x0c,0x94\n"},
        // EEPROM reads give the whole memory.
        {"eeprom", "in.bin", "\x12\x34", 'r', 'r', "\x12\x34" + std::string(510, '\xff')},
        {"eeprom", "in.txt", "0x12 0x34", 'h', 'h', "0x12,0x34" + [] {
             std::string rest;
             for (int i = 0; i < 510; ++i)
                 rest += ",0xff";
             return rest + "\n";
         }()},
        {"eeprom", "0x12,0x34", "", 'm', 'r', "\x12\x34" + std::string(510, '\xff')},
        {"hfuse", "in.bin", "\xd8", 'r', 'r', "\xd8"},
        {"hfuse", "in.txt", "0xd8\n", 'h', 'h', "0xd8\n"},
        {"hfuse", "in.hex", ":01000000D827\n:00000001FF\n", 'i', 'i', ":01000000D827\n:00000001FF\n"},
        {"hfuse", "0xd8", "", 'm', 'h', "0xd8\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.memory + " " + row.format);
        testing::ProgramFolder folder;
        if (row.format != 'm')
            folder.WriteFile(row.inputName, row.input);
        const ToolResult write = RunTool(
            folder, Velmora({"-U", row.memory + ":w:" + row.inputName + ":" + row.format}));
        ASSERT_EQ(write.status, 0) << write.err;
        EXPECT_TRUE(InOrder(write.err, {"bytes of " + row.memory + " written\n",
                                        "bytes of " + row.memory + " verified\n", kThankYou}));
        // A later run reads what the earlier one left on the chip.
        const ToolResult read = RunTool(
            folder, Velmora({"-U", row.memory + ":r:out:" + std::string(1, row.readFormat)}));
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(folder.ReadFile("out"), row.expected);
    }

    // A whole EEPROM in Intel HEX: sixteen records of 32 bytes.
    testing::ProgramFolder folder;
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:w:0x12,0x34:m"})).status, 0);
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:r:out.hex:i"})).status, 0);
    const std::string hex = folder.ReadFile("out.hex");
    const std::string firstRecords =
        ":200000001234" + ff.substr(0, 60) + "B8\n:20002000" + ff + "E0\n";
    EXPECT_EQ(hex.substr(0, firstRecords.size()), firstRecords);
    EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 17);
    EXPECT_EQ(hex.substr(hex.size() - 12), ":00000001FF\n");
}

TEST(SimBoardTest, OptionsInAnyOrderAndUpdatesInTheirOrder)
{
    testing::ProgramFolder folder;
    const ToolResult result =
        RunTool(folder, {"-U", "hfuse:w:0xd8:m", "-q", "-U", "hfuse:r:first.txt:h", "-p", "m8",
                         "-U", "hfuse:w:0xd0:m", "-D", "-P", "usb", "-U", "hfuse:r:second.txt:h",
                         "-c", "usbasp"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.ReadFile("first.txt"), "0xd8\n");
    EXPECT_EQ(folder.ReadFile("second.txt"), "0xd0\n");

    // A failing operation ends the run: the ones after it are not done.
    const ToolResult failed = RunTool(
        folder, Velmora({"-U", "lfuse:w:0xe4:m", "-U", "flsh:r:x.bin:r", "-U", "lock:w:0xfc:m"}));
    EXPECT_EQ(failed.status, 1);
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "lfuse:r:l.txt:h", "-U", "lock:r:k.txt:h"})).status,
              0);
    EXPECT_EQ(folder.ReadFile("l.txt"), "0xe4\n");
    EXPECT_EQ(folder.ReadFile("k.txt"), "0xff\n");
}

TEST(SimBoardTest, VerifyComparesAndNoWriteLeavesTheChip)
{
    testing::ProgramFolder folder;
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:w:0x12,0x34:m"})).status, 0);
    folder.WriteFile("same.bin", "\x12\x34");
    folder.WriteFile("other.bin", "\x12\x35");
    const ToolResult same = RunTool(folder, Velmora({"-U", "eeprom:v:same.bin:r"}));
    EXPECT_EQ(same.status, 0);
    EXPECT_TRUE(Has(same.err, "avrdude: 2 bytes of eeprom verified\n")) << same.err;
    const ToolResult other = RunTool(folder, Velmora({"-U", "eeprom:v:other.bin:r"}));
    EXPECT_EQ(other.status, 1);
    EXPECT_TRUE(InOrder(other.err, {"avrdude: verification error, first mismatch at byte 0x0001\n"
                                    "         0x35 != 0x34\n",
                                    "avrdude: verification error; content mismatch\n",
                                    kThankYou}));

    const ToolResult dryRun = RunTool(folder, Velmora({"-n", "-e", "-U", "eeprom:w:0x00:m"}));
    EXPECT_EQ(dryRun.status, 0);
    EXPECT_TRUE(Has(dryRun.err, "NOT erasing chip")) << dryRun.err;
    EXPECT_EQ(RunTool(folder, Velmora({"-U", "eeprom:v:same.bin:r"})).status, 0);
}

TEST(SimBoardTest, EraseClearsFlashEepromAndLockBits)
{
    testing::ProgramFolder folder;
    folder.WriteFile("in.bin", "\x0c\x94");
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "flash:w:in.bin:r", "-U", "eeprom:w:0x12:m", "-U",
                                       "lock:w:0xfc:m", "-U", "hfuse:w:0xd8:m"}))
                  .status,
              0);
    // Velmora's erase: exactly "-e", so no -D.
    const ToolResult erase = RunTool(folder, {"-c", "usbasp", "-P", "usb", "-p", "m8", "-q", "-e"});
    ASSERT_EQ(erase.status, 0) << erase.err;
    EXPECT_TRUE(InOrder(erase.err, {"Device signature = 0x1e9307\n", "avrdude: erasing chip\n",
                                    kThankYou}));
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "flash:r:f.bin:r", "-U", "eeprom:r:e.bin:r", "-U",
                                       "lock:r:k.txt:h", "-U", "hfuse:r:h.txt:h"}))
                  .status,
              0);
    EXPECT_EQ(folder.ReadFile("f.bin"), "");
    EXPECT_EQ(folder.ReadFile("e.bin"), std::string(512, '\xff'));
    EXPECT_EQ(folder.ReadFile("k.txt"), "0xff\n");
    EXPECT_EQ(folder.ReadFile("h.txt"), "0xd8\n");  // fuses survive an erase

    // A Flash write without -D erases first, as the real tool does.
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:w:0x12:m"})).status, 0);
    const ToolResult autoErase =
        RunTool(folder, {"-c", "usbasp", "-P", "usb", "-p", "m8", "-q", "-U", "flash:w:in.bin:r"});
    ASSERT_EQ(autoErase.status, 0) << autoErase.err;
    EXPECT_TRUE(InOrder(autoErase.err,
                        {"avrdude: NOTE: FLASH memory has been specified, an erase cycle will be "
                         "performed\n",
                         "avrdude: erasing chip\n", "2 bytes of flash written\n"}));
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:r:e.bin:r"})).status, 0);
    EXPECT_EQ(folder.ReadFile("e.bin"), std::string(512, '\xff'));
}

TEST(SimBoardTest, BadCommandLinesAndOperationsSayWhy)
{
    struct Row {
        std::vector<std::string> operation;
        std::string message;
        bool runsOn;  // a -U failure still ends with the tool's "Thank you."
    };
    const Row rows[] = {
        {{"-U"}, "avrdude: option requires an argument -- 'U'\n", false},
        {{"-U", "flash:r:out.bin:z"},
         "avrdude: invalid file format 'z' in update operation\n"
         "avrdude: error parsing update operation 'flash:r:out.bin:z'\n",
         false},
        {{"-U", "flash:x:out.bin:r"}, "avrdude: invalid I/O mode 'x' in update operation\n",
         false},
        {{"-b", "fast"}, "avrdude: invalid baud rate specified 'fast'\n", false},
        {{"-U", "flsh:r:out.bin:r"}, "\"flsh\" memory type not defined for part \"ATmega8\"\n",
         true},
        {{"-U", "efuse:r:out.bin:r"}, "\"efuse\" memory type not defined for part \"ATmega8\"\n",
         true},
        {{"-U", "flash:w:missing.bin:r"},
         "avrdude: can't open input file missing.bin: No such file or directory\n"
         "avrdude: read from file 'missing.bin' failed\n",
         true},
        {{"-U", "flash:w:folder:r"}, "avrdude: can't open input file folder: Is a directory\n",
         true},
        {{"-U", "flash:r:nowhere/out.bin:r"},
         "avrdude: can't open output file nowhere/out.bin: No such file or directory\n", true},
        {{"-U", "eeprom:w:big.bin:r"},
         "avrdude: ERROR: input file big.bin holds 513 bytes, more than the 512 bytes of eeprom "
         "memory\navrdude: read from file 'big.bin' failed\n",
         true},
        {{"-U", "flash:w:big.hex:i"}, "ihex2b(): address 0x2001 out of range at line 1 of big.hex\n",
         true},
        {{"-U", "signature:w:0x1e,0x93,0x08:m"},
         "avr_write_byte(): write not supported for memory type \"signature\"\n"
         "avrdude: failed to write signature memory, rc=-1\n",
         true},
        {{"-U", "hfuse:w:0x1d8:m"}, "avrdude: invalid byte value (0x1d8) specified in immediate mode\n",
         true},
        {{"-U", "lfuse:r:out.txt:m"}, "avrdude: Invalid file format 'immediate' for output\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        testing::ProgramFolder folder;
        folder.WriteFile("big.bin", std::string(513, '\x01'));
        folder.WriteFile("big.hex", ":01200000AA35\n:00000001FF\n");
        std::filesystem::create_directory(folder.Path() / "folder");
        const ToolResult result = RunTool(folder, Velmora(row.operation));
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(Has(result.err, row.message)) << result.err;
        EXPECT_EQ(Has(result.err, "Thank you."), row.runsOn) << result.err;
        // Whatever failed, the chip is as it was.
        ASSERT_EQ(RunTool(folder, Velmora({"-U", "eeprom:r:e.bin:r", "-U", "hfuse:r:h.txt:h"}))
                      .status,
                  0);
        EXPECT_EQ(folder.ReadFile("e.bin"), std::string(512, '\xff'));
        EXPECT_EQ(folder.ReadFile("h.txt"), "0xd9\n");
    }
}

TEST(SimBoardTest, LockBitsAreProgrammedByWritesAndClearedOnlyByAnErase)
{
    testing::ProgramFolder folder;
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "lock:w:0xfc:m"})).status, 0);
    // A programmed lock bit does not come back to 1 by a write: the chip
    // keeps 0xfc, and the verification says so.
    const ToolResult unlock = RunTool(folder, Velmora({"-U", "lock:w:0xff:m"}));
    EXPECT_EQ(unlock.status, 1);
    EXPECT_TRUE(InOrder(unlock.err, {"1 bytes of lock written\n",
                                     "avrdude: verification error, first mismatch at byte 0x0000\n"
                                     "         0xff != 0xfc\n",
                                     kThankYou}));
    ASSERT_EQ(RunTool(folder, Velmora({"-V", "-U", "lock:w:0xfe:m", "-U", "lock:r:k.txt:h"})).status,
              0);
    EXPECT_EQ(folder.ReadFile("k.txt"), "0xfc\n");
    // Programming further bits works.
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "lock:w:0xf0:m", "-U", "lock:r:k.txt:h"})).status, 0);
    EXPECT_EQ(folder.ReadFile("k.txt"), "0xf0\n");

    ASSERT_EQ(RunTool(folder, {"-c", "usbasp", "-P", "usb", "-p", "m8", "-q", "-e"}).status, 0);
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "lock:w:0xfe:m", "-U", "lock:r:k.txt:h"})).status, 0);
    EXPECT_EQ(folder.ReadFile("k.txt"), "0xfe\n");
}

TEST(SimBoardTest, StrayWordsAmongTheParametersAreIgnored)
{
    testing::ProgramFolder folder;
    const ToolResult result = RunTool(
        folder, {"-c", "usbasp", "-P", "usb", "-p", "m8", "57600", "-D", "-q", "-U",
                 "signature:r:velmora1.tmp:h"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(InOrder(result.err, {"Device signature = 0x1e9307\n", kThankYou}));
    EXPECT_EQ(folder.ReadFile("velmora1.tmp"), "0x1e,0x93,0x07\n");
}

TEST(SimBoardTest, LockAndFuseAccessFollowsTheCatalog)
{
    testing::ProgramFolder folder;
    // The AT90S8515 can write its lock bits over ISP but not read them.
    folder.WriteSimSettings("[board]\nchip=8515\n");
    const ToolResult read = RunTool(folder, Velmora({"-U", "lock:r:k.txt:h"}, "8515"));
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(InOrder(read.err, {"avr_read_byte(): operation not supported on memory type "
                                   "\"lock\"\n",
                                   "avrdude: failed to read all of lock memory, rc=-1\n"}));
    EXPECT_FALSE(folder.Exists("k.txt"));
    const ToolResult write = RunTool(folder, Velmora({"-V", "-U", "lock:w:0xf9:m"}, "8515"));
    EXPECT_EQ(write.status, 0) << write.err;
    // Without -V the tool reads back what it wrote, which this chip cannot do.
    const ToolResult verified = RunTool(folder, Velmora({"-U", "lock:w:0xf9:m"}, "8515"));
    EXPECT_EQ(verified.status, 1);
    EXPECT_TRUE(InOrder(verified.err, {"1 bytes of lock written\n",
                                       "read operation not supported for memory \"lock\"\n",
                                       kThankYou}));

    // The ATtiny11 has no ISP: its fuse byte is neither read nor written here.
    folder.WriteSimSettings("[board]\nchip=t11\n");
    const ToolResult fuse = RunTool(folder, Velmora({"-U", "fuse:w:0xfc:m"}, "t11"));
    EXPECT_EQ(fuse.status, 1);
    EXPECT_TRUE(Has(fuse.err, "avr_write_byte(): write not supported for memory type \"fuse\"\n"));

    // The ATtiny12's single fuse byte is both.
    folder.WriteSimSettings("[board]\nchip=t12\n");
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "fuse:w:0x52:m"}, "t12")).status, 0);
    ASSERT_EQ(RunTool(folder, Velmora({"-U", "fuse:r:f.txt:h"}, "t12")).status, 0);
    EXPECT_EQ(folder.ReadFile("f.txt"), "0x52\n");
}

TEST(SimBoardTest, DelayKeepsTheRunGoingWhileItsLogShows)
{
    testing::ProgramFolder folder;
    folder.WriteSimSettings("[board]\ndelay=1500\n");
    const pid_t pid = StartTool(Velmora({"-U", "flash:r:velmora1.tmp:r"}));
    ASSERT_GT(pid, 0);
    // Velmora's wait shows the log while the operation still runs.
    std::string err;
    for (int i = 0; i < 200 && !Has(err, "reading flash memory:"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        err = folder.ReadFile(kErrFile);
    }
    EXPECT_TRUE(Has(err, "avrdude: reading flash memory:\n")) << err;
    EXPECT_FALSE(Poll(pid, false).has_value());
    EXPECT_FALSE(Has(err, "Thank you."));
    EXPECT_EQ(Poll(pid, true), 0);
    EXPECT_TRUE(Has(folder.ReadFile(kErrFile), kThankYou));
}

TEST(SimBoardTest, HangNeverEndsWhileTheFolderLives)
{
    auto folder = std::make_unique<testing::ProgramFolder>();
    folder->WriteSimSettings("[board]\nhang=yes\n");
    const pid_t pid = StartTool(Velmora({"-U", "flash:r:velmora1.tmp:r"}));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Poll(pid, false).has_value());
    EXPECT_EQ(folder->ReadFile(kErrFile), "");

    // A test that forgets to stop the tool does not leave it running for ever.
    folder.reset();
    std::optional<int> status;
    // Up to a minute: a heavily parallel test run can hold the tool back for seconds.
    for (int i = 0; i < 6000 && !status; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        status = Poll(pid, false);
    }
    if (!status) {
        kill(pid, SIGKILL);
        (void)Poll(pid, true);
    }
    EXPECT_EQ(status, 1);
}

TEST(SimBoardTest, MissingCatalogIsReported)
{
    testing::ProgramFolder folder;
    std::filesystem::remove(folder.Path() / "avrdude.conf");
    const ToolResult result = RunTool(folder, Velmora({"-U", "flash:r:velmora1.tmp:r"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(InOrder(result.err,
                        {"avrdude: can't open config file \"avrdude.conf\": No such file or "
                         "directory\n",
                         "avrdude: error reading system wide configuration file \"avrdude.conf\"\n"}));
}

}  // namespace
}  // namespace velmora::sim
