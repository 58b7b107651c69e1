#include "tool/LogJudge.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velmora {
namespace {

const char* Name(LogVerdict verdict)
{
    switch (verdict) {
    case LogVerdict::Undecided: return "undecided";
    case LogVerdict::Success: return "success";
    case LogVerdict::Failure: return "failure";
    }
    return "?";
}

// As the runner judges it: Velmora's own two lines, then the tool's output.
std::string RunLog(const std::string& toolOutput)
{
    return "#1: Read Flash from chip...\navrdude.exe -c usbasp -P usb -p m8  -D -q -U flash:r:velmora1.tmp:r\n" +
           toolOutput;
}

// The verdict on a whole log fed at once.
LogVerdict JudgeLogText(std::string_view text)
{
    LogJudge judge;
    return judge.Feed(text);
}

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(VELMORA_TOOL_FIXTURES) + "/avrdude71/" + name + ".log", std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(JudgeLogText, ClassicRules)
{
    struct Row {
        const char* log;
        LogVerdict expected;
    };
    const Row rows[] = {
        {"avrdude.exe: AVR device not responding\n", LogVerdict::Failure},
        {"avrdude.exe: ser_open(): can't open device \"com9\"\n", LogVerdict::Failure},
        {"avrdude.exe: Can't find programmer id \"nosuch\"\n", LogVerdict::Failure},
        {"avrdude.exe: error: could not find USB device \"USBasp\"\n", LogVerdict::Failure},
        // Rule 2 needs all three texts of the unknown-part report.
        {"avrdude.exe: AVR Part \"m9\" not found.\n\nValid parts are:\n  m8 = ATMEGA8\n", LogVerdict::Failure},
        {"avrdude.exe: AVR Part \"m9\" not found.\n", LogVerdict::Undecided},
        {"AVR Part \"m9\"\nValid parts are:\n", LogVerdict::Undecided},
        {"\" not found\nValid parts are:\n", LogVerdict::Undecided},
        {"avrdude.exe: AVR Part \"m9\" not found.\navrdude.exe done.  Thank you.\n", LogVerdict::Success},
        // Failure texts go before the success text.
        {"avrdude.exe done.  Thank you.\navrdude.exe: ser_open(): can't open device \"com9\"\n", LogVerdict::Failure},
        {"avrdude.exe: Device signature = 0x1e9307\n\navrdude.exe done.  Thank you.\n", LogVerdict::Success},
        {"avrdude.exe: Device signature = 0x1e9307\n", LogVerdict::Undecided},
        {"", LogVerdict::Undecided},
        // Case-sensitive throughout.
        {"avr device not responding\nthank you.\n", LogVerdict::Undecided},
        {"Can't Open Device\n", LogVerdict::Undecided},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(Name(JudgeLogText(RunLog(row.log))), Name(row.expected)) << row.log;
}

// Logs of Debian's avrdude 7.1 (tests/tool/fixtures/avrdude71, made by its
// capture.sh): nearly all of them end "avrdude done.  Thank you.".
TEST(JudgeLogText, Avrdude71FailuresAreFailures)
{
    const char* failures[] = {
        "unknown-programmer",  "no-programmer",     "no-port",           "missing-port-stk500v2",
        "missing-port-arduino", "missing-port-ponyser", "usbasp-no-device", "usbtiny-no-device",
        "avrisp2-no-device",   "jtag3isp-no-device", "ft232r-no-device",  "unknown-part",
        "no-part",             "unknown-memory",    "not-responding",    "not-in-sync",
        "protocol-error",      "progmode-refused",  "no-device",         "verify-flash",
        "verify-lfuse",
    };
    for (const char* name : failures)
        EXPECT_STREQ(Name(JudgeLogText(RunLog(Fixture(name)))), "failure") << name;
}

TEST(JudgeLogText, Avrdude71SignatureMismatchStaysASuccess)
{
    // Auto-detection reads the signature line that the mismatch prints; a
    // write after it is failed by the tool's exit status instead.
    for (const char* name : {"signature-mismatch-read", "signature-mismatch-write", "success-signature",
                             "success-flash-read", "success-erase"})
        EXPECT_STREQ(Name(JudgeLogText(RunLog(Fixture(name)))), "success") << name;
}

TEST(JudgeLogText, Avrdude71RetryWarningsDecideNothing)
{
    // The log is judged while the tool runs; a first failed sync attempt may
    // be followed by a good one.
    const std::string partial =
        "avrdude error: programmer is not responding\n"
        "avrdude warning: attempt 1 of 10: not in sync: resp=0x00\n";
    EXPECT_STREQ(Name(JudgeLogText(RunLog(partial))), "undecided");
    EXPECT_STREQ(Name(JudgeLogText(RunLog(partial + "\navrdude done.  Thank you.\n"))), "success");
}

TEST(JudgeLogText, Avrdude71UnknownPartNeedsBothHalvesOnOneLine)
{
    EXPECT_STREQ(Name(JudgeLogText("avrdude error: AVR part nosuch not found\n")), "failure");
    EXPECT_STREQ(Name(JudgeLogText("avrdude main() error: AVR part nosuch not found\n")), "failure");
    EXPECT_STREQ(Name(JudgeLogText("avrdude error: AVR part nosuch\nnot found\nThank you.\n")), "success");
}

TEST(JudgeLogText, Avrdude71VerboseLinesNameTheFunction)
{
    // With -v among the additional parameters the tool puts the function
    // between "avrdude" and "error:".
    for (const char* line : {"avrdude main() error: initialization failed, rc=-1\n",
                             "avrdude main() error: unable to open programmer arduino on port com1\n",
                             "avrdude ser_open() OS error: cannot open port com1: No such file or directory\n"})
        EXPECT_STREQ(Name(JudgeLogText(std::string(line) + "\navrdude done.  Thank you.\n")), "failure") << line;
}

TEST(JudgeLogText, TodaysFailuresInEitherFirstLetter)
{
    // Final failure lines of 7.x and 8.x as the transcripts hold them.
    const char* failures[] = {
        "avrdude error: cannot find programmer id nosuchprog\n",
        "Error: cannot find programmer id nosuchprog\nuse -c? to see all possible programmers\n",
        "avrdude error: unable to open programmer arduino on port PTY\n",
        "avrdude error: unable to open port PTY for programmer arduino\n",
        "Error: unable to open port usb for programmer usbasp\n",
        "avrdude OS error: cannot open port /dev/ttyUSB9: No such file or directory\n",
        "OS error: cannot open port /dev/ttyUSB9: No such file or directory\n",
        "avrdude error: verification mismatch\n",
        "Error: eeprom verification mismatch\n",
        "Error: unable to write flash (rc = -1)\n",
        "Error: unable to write lfuse (rc = -1)\n",
        "avrdude error: unknown memory type nosuchmem\n",
        "avrdude error: unknown memory nosuchmem\n",
        "Error: unknown memory nosuchmem in -U nosuchmem:...\n",
        "Error: AVR part zz9 not found\n",
        "Error: initialization failed  (rc = -1)\n",
        "Error: no port has been specified on the command line or in the config file\n",
    };
    for (const char* line : failures) {
        EXPECT_STREQ(Name(JudgeLogText(RunLog(line))), "failure") << line;
        EXPECT_STREQ(Name(JudgeLogText(RunLog(std::string(line) + "\nAvrdude done.  Thank you.\n"))), "failure")
            << line;
    }
}

TEST(JudgeLogText, RetryWarningsAndPseudoTerminalNoiseDecideNothing)
{
    const char* undecided[] = {
        "Error: programmer is not responding\nWarning: attempt 1 of 10: not in sync: resp=0x00\n",
        "avrdude OS error: ioctl(\"TIOCMGET\"): Inappropriate ioctl for device\n",
        "OS error: ioctl(\"TIOCMGET\"): Inappropriate ioctl for device\n",
        "Warning: eeprom verification mismatch\n",
        // A signature mismatch is for the exit status to decide.
        "Error: expected signature for ATmega8 is 1E 93 07\n",
        // The halves on two lines.
        "Error: eeprom\n verification mismatch\n",
        "Error: unable to write flash\n (rc = -1)\n",
        // Only the first letter's case is free.
        "ERROR: unable to open port usb\n",
        "thank you.\n",
    };
    for (const char* text : undecided)
        EXPECT_STREQ(Name(JudgeLogText(RunLog(text))), "undecided") << text;
    EXPECT_STREQ(Name(JudgeLogText(RunLog(std::string(undecided[1]) + "\navrdude done.  Thank you.\n"))), "success");
}

TEST(LogJudge, PiecesGiveTheVerdictOfTheWhole)
{
    // Fed in two pieces cut at every position, and byte by byte: markers and
    // line halves cut anywhere are still found, and nothing is found twice
    // across a line break.
    const char* logs[] = {
        "avrdude done.  Thank you.\n",
        "avrdude error: unable to open programmer arduino on port com1\n\navrdude done.  Thank you.\n",
        "Error: AVR part zz9 not found\n",
        "Error: eeprom verification mismatch\n",
        "avrdude error: AVR part nosuch\nnot found\nThank you.\n",
        "Error: flash\n verification mismatch\n",
        "Error: unable to write lfuse (rc = -1)\n",
        "avrdude.exe: AVR Part \"m9\" not found.\n\nValid parts are:\n  m8 = ATMEGA8\n",
        "AVR Part \"m9\"\nValid parts are:\n",
        "Warning: attempt 1 of 10: not in sync: resp=0x00\n",
    };
    for (const std::string log : logs) {
        const LogVerdict whole = JudgeLogText(log);
        for (std::size_t cut = 0; cut <= log.size(); ++cut) {
            LogJudge judge;
            (void)judge.Feed(std::string_view(log).substr(0, cut));
            EXPECT_STREQ(Name(judge.Feed(std::string_view(log).substr(cut))), Name(whole)) << log << cut;
        }
        LogJudge bytes;
        for (char c : log)
            (void)bytes.Feed(std::string_view(&c, 1));
        EXPECT_STREQ(Name(bytes.Verdict()), Name(whole)) << log;
    }
}

TEST(LogJudge, AVerdictStaysOnceGiven)
{
    LogJudge judge;
    EXPECT_EQ(judge.Feed("avrdude done.  Thank you.\n"), LogVerdict::Success);
    EXPECT_EQ(judge.Feed(std::string(100000, 'x')), LogVerdict::Success);
    EXPECT_EQ(judge.Feed("can't open device \"com9\"\n"), LogVerdict::Failure);
    EXPECT_EQ(judge.Feed("Thank you.\n"), LogVerdict::Failure);
}

}  // namespace
}  // namespace velmora
