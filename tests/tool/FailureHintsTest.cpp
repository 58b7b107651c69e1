#include "tool/FailureHints.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog/ProgModes.h"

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
        {"serialupdi-locked", "the chip is locked (its lock bits are set): avrdude can neither read nor write its "
                              "memories.\nHint: Erase Chip unlocks it"},
        {"serialupdi-deaf", "does not answer on its UPDI pin: check the wiring (UPDI, GND and power) and the port."
                            "\nHint: if a fuse write set the reset pin to GPIO or RESET (RSTPINCFG), the pin no longer "
                            "serves the UPDI: only a 12 V pulse on it"},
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
         "no permission to open the port /dev/ttyUSB0", "ls -l /dev/ttyUSB0 shows who owns it"},
        {"permission 8", "OS error: cannot open port /dev/ttyACM0: Permission denied\n",
         "no permission to open the port /dev/ttyACM0", "ask whoever runs this machine for access"},
        {"usb permission", "avrdude error: usb_open(): cannot open device: Permission denied\n",
         "no permission to open the USB programmer", "udev rule"},
        {"zeros 7", "avrdude: device signature = 0x000000\navrdude error: Yikes!  Invalid device signature.\n",
         "empty signature (0x000000)", "(RSTDISBL), turned on debugWIRE (DWEN) or chosen a clock"},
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

// A refused fuse or lock write, and silence on the port, by the kind of the
// chosen programmer: only a boot loader (or a programmer avrdude.conf says
// nothing of) is told about boot loaders; a UPDI adapter is no boot loader.
TEST(FailureHints, FitTheProgrammersKind)
{
    struct Log {
        const char* label;
        const char* text;
        const char* cause;
    };
    const Log logs[] = {
        {"7.3 refused write", "avrdude: writing 1 byte fuse5/syscfg0 ...\navrdude error: unable to write fuse5/syscfg0\n",
         "the programmer could not write fuse5/syscfg0: "},
        {"7.3 mismatch", "avrdude: verifying fuse1/bodcfg memory against 0x40\navrdude error: verification mismatch\n",
         "the fuse1/bodcfg byte read back differs: the programmer could not write it; "},
        {"8.1 refused write", "Error: unable to write fusea (rc = -1)\n", "the programmer could not write fusea: "},
        {"classic lock", "avrdude: writing 1 byte lock ...\navrdude: 1 byte of lock written\navrdude: verifying lock "
                         "memory against 0xfc\navrdude error: verification mismatch\n",
         "the lock byte read back differs"},
        {"silence", "avrdude: ser_recv(): programmer is not responding\n", "nothing answers on PTY:"},
    };
    struct Kind {
        const char* label;
        std::optional<std::uint32_t> modes;
        bool bootLoader;  // the hint may speak of boot loaders
        const char* advice;
    };
    const Kind kinds[] = {
        {"unknown", std::nullopt, true, "boot loader"},
        {"boot loader", kPmSpm, true, "boot loader"},
        {"UPDI", kPmUpdi, false, "check the"},
        {"TPI and ISP", kPmTpi | kPmIsp, false, "check the"},
    };
    for (const Log& log : logs) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(log.label) + " with " + kind.label);
            FailureContext context = ContextWithParts();
            context.programmerModes = kind.modes;
            const std::string hints = Joined(FailureHints(RunLog("-c x -P PTY -p t1614", log.text), context));
            EXPECT_THAT(hints, HasSubstr(log.cause));
            EXPECT_THAT(hints, HasSubstr(kind.advice));
            EXPECT_EQ(hints.find("boot loader") != std::string::npos, kind.bootLoader) << hints;
        }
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

    context.portNode = PortNode{"root", "uucp", false, S_IFCHR | 0660};
    const std::string denied =
        RunLog("-c arduino -P /dev/ttyS0 -p m8", "OS error: cannot open port /dev/ttyS0: Permission denied\n");
    EXPECT_THAT(Joined(FailureHints(denied, context)), HasSubstr("(uucp: sudo usermod -aG uucp $USER)"));
}

// Logs whose reasons ("No such file or directory", "Permission denied") are
// not about the port, and ports whose group must not be joined. The texts are
// Debian's avrdude 7.1 (the -C and -U cases, on the simulated board) and the
// wording of 7.3 and 8.1 (their sources' messages).
TEST(FailureHints, NameThePortOnlyForThePortAndAGroupOnlyWhenJoiningItIsSafeAndHelps)
{
    const PortNode dialout{"root", "dialout", false, S_IFCHR | 0660};
    struct Row {
        const char* label;
        std::string log;
        std::optional<PortNode> node;
        std::vector<std::string> otherPortGroups;
        std::string cause;
        std::vector<std::string> never;  // a misleading or harmful text
    };
    const std::vector<std::string> noPort = {"the port", "usermod"};
    const std::vector<Row> rows = {
        {"-C with ~ (7.1)",
         "avrdude warning: cannot determine realpath() of config file ~/my.conf: No such file or directory\n"
         "avrdude OS error: cannot determine realpath() of config file (null): Invalid argument\n"
         "avrdude error: unable to process system wide configuration file (null)\n",
         dialout, {}, "the configuration file ~/my.conf (No such file or directory): give its full path", noPort},
        {"-C file that cannot be opened (7.3)",
         "avrdude OS error: cannot open config file /root/x.conf: Permission denied\n"
         "avrdude error: unable to process additional configuration file /root/x.conf\n",
         dialout, {}, "cannot read the configuration file /root/x.conf (Permission denied)", noPort},
        {"-U file missing (7.1)",
         "avrdude OS error: file missing.hex is not readable: No such file or directory\n\navrdude done.  Thank you.\n",
         dialout, {}, "cannot read the file missing.hex (No such file or directory) of a -U", noPort},
        {"-U file missing (8.1)", "OS error: cannot open input file ~/a.hex: No such file or directory\n", dialout,
         {}, "no shell expands ~ there", noPort},
        {"output file in a missing folder (7.1)",
         "avrdude: reading flash memory ...\navrdude OS error: file /nonexistent/out.hex is not writeable: No such "
         "file or directory\n",
         dialout, {}, "cannot write the file /nonexistent/out.hex (No such file or directory)", noPort},
        {"output file not allowed (7.3)", "avrdude OS error: cannot open output file /root/out.hex: Permission denied\n",
         dialout, {}, "cannot write the file /root/out.hex (Permission denied)", noPort},
        {"port of group disk", "OS error: cannot open port /dev/sdz: Permission denied\n",
         PortNode{"root", "disk", false, S_IFCHR | 0660}, {"disk"},
         "it belongs to root:disk with mode 0660 (crw-rw----) and no group to join opens it", {"usermod"}},
        {"root:root 0600", "avrdude OS error: cannot open port /dev/ttyS4: Permission denied\n",
         PortNode{"root", "root", true, S_IFCHR | 0600}, {},
         "it belongs to root:root with mode 0600 (crw-------)", {"usermod"}},
        {"group 0 by another name", "avrdude OS error: cannot open port /dev/ttyS4: Permission denied\n",
         PortNode{"root", "wheel0", true, S_IFCHR | 0660}, {"wheel0"}, "root:wheel0 with mode 0660", {"usermod"}},
        {"group that may only write", "Error: cannot open port /dev/tty3: Permission denied\n",
         PortNode{"root", "tty", false, S_IFCHR | 0620}, {}, "root:tty with mode 0620 (crw--w----)", {"usermod"}},
        {"group serial ports do not use", "avrdude OS error: cannot open port /dev/video0: Permission denied\n",
         PortNode{"root", "video", false, S_IFCHR | 0660}, {"dialout"}, "root:video with mode 0660", {"usermod"}},
        {"a block device", "avrdude OS error: cannot open port /dev/sdb: Permission denied\n",
         PortNode{"root", "dialout", false, S_IFBLK | 0660}, {}, "(brw-rw----)", {"usermod"}},
        {"nothing known of the port", "avrdude OS error: cannot open port /dev/ttyUSB3: Permission denied\n",
         std::nullopt, {}, "ls -l /dev/ttyUSB3 shows who owns it", {"usermod"}},
        {"group of the other serial ports", "avrdude OS error: cannot open port /dev/ttyUSB0: Permission denied\n",
         PortNode{"root", "serial", false, S_IFCHR | 0660}, {"serial"}, "(serial: sudo usermod -aG serial $USER)", {}},
        {"dialout", "avrdude OS error: cannot open port /dev/ttyUSB0: Permission denied\n", dialout, {},
         "(dialout: sudo usermod -aG dialout $USER)", {}},
        {"plugdev (8.1)", "OS error: cannot open port /dev/ttyACM1: Permission denied\n",
         PortNode{"root", "plugdev", false, S_IFCHR | 0666}, {}, "(plugdev: sudo usermod -aG plugdev $USER)", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        FailureContext context;
        context.port = "/dev/ttyUSB0";
        context.portNode = row.node;
        context.serialPortGroups = row.otherPortGroups;
        const std::string hints = Joined(FailureHints(RunLog("-c arduino -P /dev/ttyUSB0 -p m8", row.log), context));
        ExpectHintShape(FailureHints(RunLog("-c arduino -P /dev/ttyUSB0 -p m8", row.log), context));
        EXPECT_THAT(hints, HasSubstr(row.cause));
        for (const std::string& text : row.never)
            EXPECT_THAT(hints, ::testing::Not(HasSubstr(text)));
    }
}

// A log of megabytes: the hints read its two ends, where the tool names a
// failure's cause; what lies between is not read. (How long they take is
// the hints benchmark's figure.)
TEST(FailureHints, ReadTheEndsOfALongLog)
{
    std::string verbose;
    while (verbose.size() < 3 * kHintReadBytes)
        verbose += "avrdude: writing 1 byte of flash, page 0x0000 of the buffer\n";
    const std::string middle = "avrdude OS error: cannot open port /dev/ttyUSB9: No such file or directory\n";
    const std::string start = "avrdude OS error: cannot open port /dev/ttyUSB1: No such file or directory\n";
    const std::string end = "avrdude: writing 1 byte lfuse ...\navrdude error: verification mismatch\n";
    struct Row {
        const char* label;
        std::string log;
        std::string cause;
    };
    const Row rows[] = {
        {"cause at the start", start + verbose + middle + verbose, "the port /dev/ttyUSB1 does not exist."},
        {"cause at the end", verbose + middle + verbose + end, "the lfuse byte read back differs"},
        {"only in the middle", verbose + middle + verbose, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::vector<std::string> hints = FailureHints(RunLog("-c x -P usb -p m8", row.log), ContextWithParts());
        if (row.cause.empty()) {
            EXPECT_TRUE(hints.empty()) << Joined(hints);
            continue;
        }
        EXPECT_THAT(Joined(hints), HasSubstr(row.cause));
    }
}

}  // namespace
}  // namespace velmora
