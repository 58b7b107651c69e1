#include "tool/FailureHints.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::HasSubstr;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// As the memo holds it: Velmora's own two lines, then the tool's output.
std::string RunLog(const std::string& command, const std::string& toolOutput)
{
    return "#3: Read signature bytes...\navrdude.exe " + command + "\n" + toolOutput;
}

FailureContext ContextWithParts()
{
    FailureContext context;
    context.port = "PTY";
    context.partItems = {"m8 (ATmega8) 0x1e9307", "m328 (ATmega328) 0x1e9514", "m328p (ATmega328P) 0x1e950f"};
    return context;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Each hint is one or two lines, each marked as a hint.
void ExpectHintShape(const std::vector<std::string>& hints)
{
    ASSERT_GE(hints.size(), 1u);
    EXPECT_LE(hints.size(), 2u);
    for (const std::string& line : hints)
        EXPECT_TRUE(line.starts_with(kHintPrefix)) << line;
}

// Every failed run of every avrdude version gets a hint that names its cause.
TEST(FailureHints, EveryFailureOfEveryVersionNamesItsCause)
{
    const std::map<std::string, std::string> causes = {
        {"bad-option", "does not know the option -Z"},
        {"port-missing", "the port /dev/velmora-no-such-port does not exist."},
        {"port-silent", "nothing answers on PTY:"},
        {"sig-mismatch", "the chip answers as ATmega328P (m328p): choose it or press AutoDetect."},
        {"unknown-part", "the microcontroller \"zz9\" is not in this avrdude.conf"},
        {"unknown-programmer", "the programmer \"nosuchprog\" is not in this avrdude.conf"},
        {"usbasp-absent", "the USB programmer was not found: check its cable"},
        {"flash-write-verify-fail", "stopped answering while writing the Flash"},
        {"unknown-memory", "has no memory \"nosuchmem\""},
        {"eeprom-write", "the EEPROM read back differs"},
        {"lfuse-write", "lfuse"},
    };
    const std::filesystem::path root = std::filesystem::path(VELMORA_TOOL_FIXTURES);
    int checked = 0;
    for (const char* version : {"7.1", "7.3", "8.1"}) {
        std::set<std::string> seen;
        for (const auto& entry : std::filesystem::directory_iterator(root / ("avrdude-" + std::string(version)))) {
            if (entry.path().extension() != ".log")
                continue;
            const std::string name = entry.path().stem().string();
            SCOPED_TRACE(std::string(version) + "/" + name);
            // A failure: the tool said so by its exit status, or it printed
            // only its usage and no closing line.
            std::filesystem::path meta = entry.path();
            meta.replace_extension(".meta");
            const bool failed = ReadFile(meta).find("exit: 0") == std::string::npos ||
                                ReadFile(entry.path()).find("Thank you.") == std::string::npos;
            if (!failed)
                continue;
            seen.insert(name);
            ASSERT_TRUE(causes.contains(name)) << "a failure without an expected hint";
            const std::vector<std::string> hints =
                FailureHints(RunLog("-c arduino -P PTY -p m328p -D -q", ReadFile(entry.path())), ContextWithParts());
            ExpectHintShape(hints);
            EXPECT_THAT(Joined(hints), HasSubstr(causes.at(name)));
            ++checked;
        }
        EXPECT_EQ(seen.size(), causes.size()) << version;
    }
    EXPECT_EQ(checked, 33);
}

// The failure logs of Debian's avrdude 7.1 with other programmers.
TEST(FailureHints, DebianLogsOfOtherProgrammersNameTheirCause)
{
    const std::map<std::string, std::string> causes = {
        {"avrisp2-no-device", "the USB programmer could not be opened"},
        {"ft232r-no-device", "the USB programmer was not found"},
        {"jtag3isp-no-device", "the USB programmer was not found"},
        {"usbasp-no-device", "the USB programmer was not found"},
        {"usbtiny-no-device", "the USB programmer was not found"},
        {"missing-port-arduino", "the port /dev/ttyNONE does not exist."},
        {"missing-port-ponyser", "the port /dev/ttyNONE does not exist."},
        {"missing-port-stk500v2", "the port /dev/ttyNONE does not exist."},
        {"no-device", "the programmer answers but the chip does not"},
        {"progmode-refused", "the programmer answers but the chip does not"},
        {"no-part", "no microcontroller was given"},
        {"no-port", "no port was given"},
        {"no-programmer", "no programmer was given"},
        {"not-in-sync", "nothing answers on /dev/pts/"},
        {"not-responding", "nothing answers on /dev/pts/"},
        {"protocol-error", "baud rate (for example -b 115200"},
        {"signature-mismatch-read", "the chip answers as ATmega328P (m328p)"},
        {"signature-mismatch-write", "the chip answers as ATmega328P (m328p)"},
        {"unknown-memory", "has no memory \"bogus\""},
        {"unknown-part", "the microcontroller \"nosuch\" is not in this avrdude.conf"},
        {"unknown-programmer", "the programmer \"nosuch\" is not in this avrdude.conf"},
        {"verify-flash", "press Erase Chip, then Write Flash again"},
        {"verify-lfuse", "the lfuse byte read back differs"},
    };
    for (const auto& [name, cause] : causes) {
        SCOPED_TRACE(name);
        const std::string log =
            ReadFile(std::filesystem::path(VELMORA_TOOL_FIXTURES) / "avrdude71" / (name + ".log"));
        const std::vector<std::string> hints = FailureHints(RunLog("-c x -P PTY -p m8", log), ContextWithParts());
        ExpectHintShape(hints);
        EXPECT_THAT(Joined(hints), HasSubstr(cause));
    }
}

// The texts no transcript holds: wording of each version as avrdude prints it.
TEST(FailureHints, CasesOfTheTableWithoutATranscript)
{
    struct Row {
        const char* label;
        std::string log;
        std::string cause;
        std::string next;  // what to try
    };
    const std::vector<Row> rows = {
        {"permission 7", "avrdude OS error: cannot open port /dev/ttyUSB0: Permission denied\n",
         "no permission to open the port /dev/ttyUSB0", "sudo usermod -aG dialout $USER"},
        {"permission 8", "OS error: cannot open port /dev/ttyACM0: Permission denied\n",
         "no permission to open the port /dev/ttyACM0", "log out and in again"},
        {"usb permission", "avrdude error: usb_open(): cannot open device: Permission denied\n",
         "no permission to open the USB programmer", "udev rule"},
        {"zeros 7", "avrdude: device signature = 0x000000\navrdude error: Yikes!  Invalid device signature.\n",
         "empty signature (0x000000)", "-B 125kHz"},
        {"ones 7", "avrdude: device signature = 0xffffff\navrdude error: Yikes!  Invalid device signature.\n",
         "empty signature (0xffffff)", "wiring and the chip's power"},
        {"ones 8", "Device signature = FF FF FF\nError: invalid device signature\n", "empty signature (0xffffff)",
         "-B 125kHz"},
        {"zeros 8", "Device signature = 00 00 00\nError: expected signature for ATmega8 is 1E 93 07\n",
         "empty signature (0x000000)", "-B"},
        {"stranger", "avrdude: device signature = 0x1e9999 (probably x)\navrdude error: expected signature for "
                     "ATmega8 is 1E 93 07\n",
         "0x1e9999 belongs to no microcontroller", "check the chip"},
        {"8.1 mismatch m8", "Device signature = 1E 93 07 (ATmega8, ATmega8A)\nError: expected signature for "
                            "ATmega328P is 1E 95 0F\n",
         "answers as ATmega8 (m8): choose it or press AutoDetect.", ""},
        {"8.1 flash verify", "Warning: flash verification mismatch\nError: flash verification mismatch\n",
         "the Flash read back differs", "Velmora writes with -D"},
        {"classic missing port", "avrdude: ser_open(): can't open device \"com9\": No such file or directory\n",
         "the port com9 does not exist.", "pick the port"},
        {"classic busy port", "avrdude: ser_open(): can't open device \"com1\": Device or resource busy\n",
         "the port com1 could not be opened: it does not exist or is in use.", "pick the port"},
        {"no tool", "avrdude.exe could not be started: No such file or directory\n", "the tool did not start",
         "avrdude.exe in the program folder"},
        {"classic not responding", "avrdude: AVR device not responding\n", "the chip does not", "-B"},
        {"classic part", "AVR Part \"m99\" not found.\n\nValid parts are:\n", "\"m99\" is not in this avrdude.conf",
         "AutoDetect"},
        {"classic programmer", "Can't find programmer id \"zz\"\n", "\"zz\" is not in this avrdude.conf",
         "Programmer list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::vector<std::string> hints = FailureHints(RunLog("-c x -P usb -p m8", row.log), ContextWithParts());
        ExpectHintShape(hints);
        EXPECT_THAT(Joined(hints), HasSubstr(row.cause));
        EXPECT_THAT(Joined(hints), HasSubstr(row.next));
    }
}

TEST(FailureHints, ALogWithoutAKnownCauseHasNone)
{
    for (const char* log : {"", "avrdude: reading flash memory:\n", "avrdude error: something new\n"})
        EXPECT_TRUE(FailureHints(RunLog("-c x -P usb -p m8", log), ContextWithParts()).empty()) << log;
}

TEST(FailureHints, NameTheSerialPortsThatExistAndTheGroupThatOwnsThePort)
{
    const std::string missing = RunLog("-c arduino -P /dev/ttyUSB7 -p m8",
                                       "avrdude OS error: cannot open port /dev/ttyUSB7: No such file or directory\n");
    FailureContext context;
    context.port = "/dev/ttyUSB7";
    EXPECT_THAT(Joined(FailureHints(missing, context)), HasSubstr("usually /dev/ttyUSB0 or /dev/ttyACM0"));

    context.serialPortsKnown = true;
    EXPECT_THAT(Joined(FailureHints(missing, context)), HasSubstr("no serial port exists on this machine"));

    context.serialPorts = {{"/dev/ttyACM0", "Arduino Uno"}, {"/dev/ttyS0", ""}};
    const std::vector<std::string> hints = FailureHints(missing, context);
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0], "Hint: the port /dev/ttyUSB7 does not exist.");
    EXPECT_EQ(hints[1], "Hint: serial ports on this machine: /dev/ttyACM0 (Arduino Uno), /dev/ttyS0.");

    context.portGroup = "uucp";
    const std::string denied =
        RunLog("-c arduino -P /dev/ttyS0 -p m8", "OS error: cannot open port /dev/ttyS0: Permission denied\n");
    EXPECT_THAT(Joined(FailureHints(denied, context)), HasSubstr("(uucp: sudo usermod -aG uucp $USER)"));
}

}  // namespace
}  // namespace velmora
