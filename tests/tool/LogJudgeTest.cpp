#include "tool/LogJudge.h"

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace velmora
