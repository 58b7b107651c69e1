#include "tool/FailureHints.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

#include "catalog/PartDetails.h"
#include "catalog/ProgModes.h"
#include "catalog/Selections.h"

namespace velmora {

namespace {

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Hint(std::string text) { return std::string(kHintPrefix) + text; }

// The rest of the line after the first `marker`, up to one of `stops`.
std::optional<std::string> WordAfter(std::string_view log, std::string_view marker, std::string_view stops = " \t\r\n")
{
    const std::size_t at = log.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = at + marker.size();
    const std::size_t end = log.find_first_of(stops, start);
    return std::string(log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// The lines of a text, one at a time, without their line breaks.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line)
    {
        if (at_ > text_.size() || (at_ == text_.size() && !text_.empty() && text_.back() == '\n'))
            return false;
        const std::size_t end = std::min(text_.find('\n', at_), text_.size());
        line = text_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// What the hints read: the whole log, or of a long one its first and its
// last kHintReadBytes, cut at line breaks and joined by one.
std::string_view BoundedLog(std::string_view log, std::string& joined)
{
    if (log.size() <= 2 * kHintReadBytes)
        return log;
    std::string_view head = log.substr(0, kHintReadBytes);
    head = head.substr(0, head.rfind('\n') == std::string_view::npos ? head.size() : head.rfind('\n') + 1);
    std::string_view tail = log.substr(log.size() - kHintReadBytes);
    if (const std::size_t lineStart = tail.find('\n'); lineStart != std::string_view::npos)
        tail.remove_prefix(lineStart + 1);
    joined.reserve(head.size() + tail.size() + 1);
    joined.assign(head);
    if (!joined.empty() && joined.back() != '\n')
        joined += '\n';
    joined += tail;
    return joined;
}

// The reasons of the system a port that did not open is given with.
constexpr std::string_view kNoSuchFile = "No such file or directory";
constexpr std::string_view kNoSuchDevice = "No such device";
constexpr std::string_view kPermissionDenied = "Permission denied";

// A port the log says did not open, and the system's reason.
struct PortOpenFailure {
    std::string port;
    std::string_view reason;
};

// The first line that says a port did not open and why: "cannot open port
// X: reason" (avrdude 7 and 8), "OS error: X: reason" (the bit-banging
// programmers, X without blanks) and "can't open device "X": reason" (older
// avrdude). Another line with the same reason (a file named with -C or -U)
// is not about a port.
std::optional<PortOpenFailure> PortThatDidNotOpen(std::string_view log)
{
    Lines lines(log);
    for (std::string_view line; lines.Next(line);) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view reason;
        for (std::string_view known : {kNoSuchFile, kNoSuchDevice, kPermissionDenied}) {
            if (line.ends_with(known) && line.size() > known.size() + 2 &&
                line.substr(line.size() - known.size() - 2, 2) == ": ")
                reason = known;
        }
        if (reason.empty())
            continue;
        const std::string_view before = line.substr(0, line.size() - reason.size() - 2);
        if (const std::size_t at = before.find("can't open device \""); at != std::string_view::npos) {
            const std::string_view port = before.substr(at + 19);
            if (port.size() > 1 && port.back() == '"')
                return PortOpenFailure{std::string(port.substr(0, port.size() - 1)), reason};
        }
        for (std::string_view marker : {"cannot open port ", "OS error: "}) {
            const std::size_t at = before.find(marker);
            if (at == std::string_view::npos)
                continue;
            const std::string_view port = before.substr(at + marker.size());
            if (!port.empty() && port.find(' ') == std::string_view::npos)
                return PortOpenFailure{std::string(port), reason};
        }
    }
    return std::nullopt;
}

// The port a log names: the one it says did not open, else in "on port X"
// or "open port X for"; the chosen port when the log names none.
std::string PortInLog(std::string_view log, const std::string& chosenPort)
{
    if (std::optional<PortOpenFailure> failure = PortThatDidNotOpen(log))
        return failure->port;
    if (std::optional<std::string> port = WordAfter(log, "can't open device \"", "\"\r\n"); port && !port->empty())
        return *port;
    for (std::string_view marker : {" on port ", "open port "}) {
        std::optional<std::string> port = WordAfter(log, marker);
        if (port && !port->empty())
            return *port;
    }
    return chosenPort;
}

std::string PortInLog(std::string_view log, const FailureContext& context) { return PortInLog(log, context.port); }

// A line that says the tool could not use a file it was given: the
// configuration file (-C) or a file of a -U. The name and the reason.
struct FileProblem {
    std::string name;
    std::string reason;
};

// The rest of a line from `at` on, without its line break.
std::string_view RestOfLine(std::string_view log, std::size_t at)
{
    std::string_view rest = log.substr(at);
    rest = rest.substr(0, std::min(rest.find('\n'), rest.size()));
    if (!rest.empty() && rest.back() == '\r')
        rest.remove_suffix(1);
    return rest;
}

// "MARKER name: reason" on the line of the first `marker`.
std::optional<FileProblem> NameAfter(std::string_view log, std::string_view marker)
{
    const std::size_t at = log.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = RestOfLine(log, at + marker.size());
    const std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    return FileProblem{std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 2))};
}

// "OPENING name SUFFIX: reason" on the line of the first "SUFFIX: ".
std::optional<FileProblem> NameBefore(std::string_view log, std::string_view opening, std::string_view suffix)
{
    const std::string closing = std::string(suffix) + ": ";
    const std::size_t at = log.find(closing);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t lineStart = at == 0 || log.rfind('\n', at - 1) == std::string_view::npos
                                      ? 0
                                      : log.rfind('\n', at - 1) + 1;
    const std::string_view before = log.substr(lineStart, at - lineStart);
    const std::size_t open = before.find(opening);
    if (open == std::string_view::npos || open + opening.size() >= before.size())
        return std::nullopt;
    return FileProblem{std::string(before.substr(open + opening.size())),
                       std::string(RestOfLine(log, at + closing.size()))};
}

// Advice about a name typed into the Additional parameters.
std::string NameAdvice(const std::string& name)
{
    if (name.find('~') != std::string::npos)
        return "give its full path in the Additional parameters: no shell expands ~ there.";
    return "check its name and folder in the Additional parameters.";
}

// The configuration file given with -C, or a file of a -U, that the tool
// could not read or write (avrdude 7 and 8: "cannot determine realpath() of
// config file ~/my.conf: No such file or directory", "file x.hex is not
// readable: ...", "cannot open output file x.hex: ...").
std::optional<std::vector<std::string>> FileHints(std::string_view log)
{
    for (std::string_view marker : {"of config file ", "cannot open config file "}) {
        if (std::optional<FileProblem> file = NameAfter(log, marker)) {
            if (file->name == "(null)")
                continue;
            return std::vector<std::string>{Hint("avrdude cannot read the configuration file " + file->name + " (" +
                                                 file->reason + "): " + NameAdvice(file->name))};
        }
    }
    if (Has(log, "unable to process system wide configuration file") ||
        Has(log, "unable to process additional configuration file") ||
        Has(log, "unable to process user configuration file"))
        return std::vector<std::string>{
            Hint("avrdude cannot read its configuration file: check any -C in the Additional parameters.")};
    std::optional<FileProblem> input = NameBefore(log, "file ", " is not readable");
    if (!input)
        input = NameAfter(log, "cannot open input file ");
    if (input)
        return std::vector<std::string>{Hint("avrdude cannot read the file " + input->name + " (" + input->reason +
                                             ") of a -U: " + NameAdvice(input->name))};
    std::optional<FileProblem> output = NameBefore(log, "file ", " is not writeable");
    if (!output)
        output = NameAfter(log, "cannot open output file ");
    if (output)
        return std::vector<std::string>{Hint("avrdude cannot write the file " + output->name + " (" +
                                             output->reason + "): check that its folder exists and may be written,"),
                                        Hint("and any -U in the Additional parameters.")};
    return std::nullopt;
}

// A line about a USB programmer that may not be opened
// ("usb_open(): cannot open device: Permission denied").
bool UsbPermissionDenied(std::string_view log)
{
    Lines lines(log);
    for (std::string_view line; lines.Next(line);) {
        if (Has(line, kPermissionDenied) &&
            (Has(line, "usb_open") || Has(line, "usbdev_open") || Has(line, "USB device") || Has(line, "libusb")))
            return true;
    }
    return false;
}

constexpr std::array<std::string_view, 4> kSerialPortGroups = {"dialout", "uucp", "tty", "plugdev"};
// Groups whose members may do far more than open a port: raw disks, the
// memory, the password file, the administrator's commands.
constexpr std::array<std::string_view, 8> kPowerfulGroups = {"root",  "disk",  "kmem", "mem",
                                                             "shadow", "sudo", "wheel", "adm"};

// "crw-rw----"
std::string ModeText(unsigned mode)
{
    std::string text = S_ISCHR(mode) ? "c" : S_ISBLK(mode) ? "b" : S_ISDIR(mode) ? "d" : S_ISFIFO(mode) ? "p"
                       : S_ISLNK(mode) ? "l" : S_ISSOCK(mode) ? "s" : "-";
    const char letters[] = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
    return text;
}

std::string OctalMode(unsigned mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

// For a port the user may not open: the group to join when there is one
// that is safe and helps, else who owns the port and its mode.
std::vector<std::string> PortPermissionHints(const std::string& port, const FailureContext& context)
{
    if (std::optional<std::string> group = GroupToJoin(context))
        return {Hint("no permission to open the port " + port + ": join the group that owns it (" + *group +
                     ": sudo usermod -aG " + *group + " $USER),"),
                Hint("then log out and in again.")};
    if (!context.portNode)
        return {Hint("no permission to open the port " + port + ": ls -l " + port +
                     " shows who owns it and who may open it;"),
                Hint("ask whoever runs this machine for access (for example a udev rule for the device).")};
    const PortNode& node = *context.portNode;
    return {Hint("no permission to open the port " + port + ": it belongs to " + node.owner + ":" + node.group +
                 " with mode " + OctalMode(node.mode) + " (" + ModeText(node.mode) + ") and no group to join opens it;"),
            Hint("ask whoever runs this machine for access (for example a udev rule for the device).")};
}

// A chip's signature as "0x1e950f": from avrdude 7's "device signature =
// 0x1e950f" or avrdude 8's "Device signature = 1E 95 0F (...)".
std::optional<std::string> ChipSignature(std::string_view log)
{
    for (std::string_view marker : {"device signature = ", "Device signature = "}) {
        const std::size_t at = log.find(marker);
        if (at == std::string_view::npos)
            continue;
        std::string digits;
        for (std::size_t i = at + marker.size(); i < log.size() && digits.size() < 8; ++i) {
            const char c = log[i];
            if (digits.empty() && c == '0' && i + 1 < log.size() && (log[i + 1] == 'x' || log[i + 1] == 'X')) {
                ++i;
                continue;
            }
            if (std::isxdigit(static_cast<unsigned char>(c)))
                digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            else if (c != ' ')
                break;
        }
        if (digits.size() >= 6)
            return "0x" + digits.substr(0, 6);
    }
    return std::nullopt;
}

// "ATmega328P (m328p)" for the list item that carries the signature.
std::optional<std::string> PartWithSignature(const std::vector<std::string>& items, const std::string& signature)
{
    for (const std::string& item : items) {
        const std::size_t at = item.find(" " + signature);
        if (at == std::string::npos)
            continue;
        const std::string id = CutAtFirstBlank(item);
        const std::size_t open = item.find('(');
        const std::size_t close = item.find(')', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && close != std::string::npos && close < at)
            return item.substr(open + 1, close - open - 1) + " (" + id + ")";
        return id;
    }
    return std::nullopt;
}

// The memory that the log's failed verification or write was about: the
// last of the texts below in the log, with the memory's name right after
// its opening words ("verifying flash memory", "writing 1 byte lfuse ...").
// One look for each opening, at a short piece of the line after it.
std::string FailedMemory(std::string_view log)
{
    // What stands between the opening and its close ("32768 bytes flash").
    constexpr std::size_t kLongestName = 64;
    std::string memory;
    std::size_t last = 0;
    const auto consider = [&](std::string_view before, std::string_view after) {
        for (std::size_t from = log.find(before); from != std::string_view::npos; from = log.find(before, from + 1)) {
            const std::size_t start = from + before.size();
            std::string_view piece = log.substr(start, kLongestName + after.size());
            piece = piece.substr(0, std::min(piece.find('\n'), piece.size()));
            const std::size_t end = piece.find(after);
            if (end != std::string_view::npos && end > 0 && from >= last) {
                last = from;
                memory = std::string(piece.substr(0, end));
            }
        }
    };
    consider("verifying ", " memory");       // avrdude 7: "verifying flash memory against ..."
    consider("Error: ", " verification");    // avrdude 8: "Error: eeprom verification mismatch"
    consider("unable to write ", " (");      // avrdude 8: "unable to write lfuse (rc = -1)"
    consider("writing ", " ...");            // avrdude 7: "writing 1 byte lfuse ..."
    const std::size_t blank = memory.rfind(' ');
    if (blank != std::string::npos)
        memory = memory.substr(blank + 1);  // "32768 bytes flash" -> "flash"
    return memory;
}

// A fuse or lock memory by any of the names avrdude prints for it: "lfuse",
// "lock", the fuses of today's parts by number ("fuse5", "fusea") or with
// their name ("fuse5/syscfg0"), and those names alone.
bool IsByteMemory(const std::string& memory)
{
    const std::string name = memory.substr(0, memory.find('/'));
    if (name == "lock" || name == "lockbits" || name.ends_with("fuse") || FuseNumber(name) >= 0)
        return true;
    for (std::string_view alias : {"wdtcfg", "bodcfg", "osccfg", "tcd0cfg", "syscfg0", "syscfg1", "append",
                                   "codesize", "bootend", "bootsize", "pdicfg"})
        if (name == alias)
            return true;
    return false;
}

// Why the programmer could not write a fuse or lock byte, by its kind: a
// boot loader cannot write them at all; a UPDI or TPI programmer, or an ISP
// one, can, so its wiring or a locked chip is the cause. Without the
// programmer's interfaces (a classic avrdude.conf) a boot loader is the
// likely one, as most serial programmers are.
std::string ByteWriteAdvice(const FailureContext& context)
{
    if (!context.programmerModes || IsBootLoader(*context.programmerModes))
        return "a boot loader cannot write fuses or lock bits, use an ISP programmer.";
    if ((*context.programmerModes & (kPmUpdi | kPmTpi)) != 0)
        return "check the wiring and the chip's power; a locked chip takes no write until a chip erase.";
    return "check the wiring and the chip's power, and lower the programmer's clock with -B; a locked chip takes "
           "no write until a chip erase.";
}

std::string SerialPortLine(const FailureContext& context)
{
    if (!context.serialPortsKnown)
        return Hint("pick the port the board is on (on Linux usually /dev/ttyUSB0 or /dev/ttyACM0).");
    if (context.serialPorts.empty())
        return Hint("no serial port exists on this machine right now: is the board plugged in?");
    std::string line = "serial ports on this machine: ";
    for (std::size_t i = 0; i < context.serialPorts.size(); ++i) {
        if (i > 0)
            line += ", ";
        line += context.serialPorts[i].path;
        if (!context.serialPorts[i].description.empty())
            line += " (" + context.serialPorts[i].description + ")";
    }
    return Hint(line + ".");
}

constexpr std::array<std::string_view, 7> kUsbNotFound = {
    "cannot find USB device", "could not find USB device", "cannot find USBtiny device",
    "no device found matching VID", "cannot open ftdi device", "did not find any USB device",
    "USB device with VID"};

// A UPDI chip that refuses the programmer for a reason of its own: locked
// (its lock bits set, avrdude's serialupdi: "unable to enter NVM programming
// mode: device is locked", the jtag3 family: "device is locked; chip erase
// required to unlock"), or silent on its UPDI pin, which the tinyAVR's reset
// pin configuration (RSTPINCFG) takes away when set to GPIO or RESET.
std::optional<std::vector<std::string>> UpdiChipHints(std::string_view log)
{
    if (Has(log, "device is locked"))
        return std::vector<std::string>{
            Hint("the chip is locked (its lock bits are set): avrdude can neither read nor write its memories."),
            Hint("Erase Chip unlocks it; the chip erase also clears its Flash and EEPROM.")};
    if (Has(log, "UPDI link initialization failed"))
        return std::vector<std::string>{
            Hint("the chip does not answer on its UPDI pin: check the wiring (UPDI, GND and power) and the port."),
            Hint("if a fuse write set the reset pin to GPIO or RESET (RSTPINCFG), the pin no longer serves the UPDI: "
                 "only a 12 V pulse on it from a high-voltage UPDI programmer brings the chip back.")};
    return std::nullopt;
}

constexpr std::string_view kNoAnswerHint =
    "check the port, the baud rate (for example -b 115200 or -b 57600 in the Additional parameters), and press "
    "reset just before the run or check that the board has its boot loader.";

// Silence on the port: a boot loader may be asleep or missing; a programmer
// of another kind (a UPDI adapter, an ISP one) has no boot loader to wait for.
std::string NoAnswerAdvice(const FailureContext& context)
{
    if (!context.programmerModes || IsBootLoader(*context.programmerModes))
        return std::string(kNoAnswerHint);
    return "check the port, the baud rate (for example -b 115200 in the Additional parameters), the programmer's "
           "wiring to the chip and the chip's power.";
}

}  // namespace

std::vector<std::string> FailureHints(std::string_view wholeLog, const FailureContext& context)
{
    std::string joined;
    const std::string_view log = BoundedLog(wholeLog, joined);
    // The runner's own line when the tool did not start at all; its reason
    // ("No such file or directory") is about the tool, not a port.
    if (Has(log, " could not be started: "))
        return {Hint("the tool did not start: check that avrdude.exe in the program folder exists and may be run "
                     "(a link to avrdude or a copy of it).")};
    if (Has(log, "invalid option") || Has(log, "unknown option") || Has(log, "unrecognized option")) {
        std::string option;
        if (std::optional<std::string> letter = WordAfter(log, "option -- '", "'\r\n"))
            option = " -" + *letter;
        return {Hint("avrdude does not know the option" + option +
                     " and printed its usage instead: check the Additional parameters.")};
    }
    if (Has(log, "programmer id") && (Has(log, "cannot find") || Has(log, "Can't find"))) {
        std::string id = WordAfter(log, "programmer id ", " \t\r\n\"").value_or("");
        if (id.empty())
            id = WordAfter(log, "programmer id \"", "\"\r\n").value_or("");
        return {Hint("the programmer \"" + id + "\" is not in this avrdude.conf: pick one from the Programmer list.")};
    }
    if (Has(log, "no programmer has been specified"))
        return {Hint("no programmer was given: pick one from the Programmer list.")};
    if (Has(log, "no port has been specified"))
        return {Hint("no port was given: pick one from the Port list."), SerialPortLine(context)};
    if (Has(log, "no AVR part has been specified"))
        return {Hint("no microcontroller was given: pick one from the Microcontroller list or press AutoDetect.")};
    if (Has(log, " not found") && (Has(log, "AVR part ") || Has(log, "AVR Part \""))) {
        std::string id = WordAfter(log, "AVR Part \"", "\"\r\n").value_or("");
        if (id.empty())
            id = WordAfter(log, "AVR part ").value_or("");
        return {Hint("the microcontroller \"" + id +
                     "\" is not in this avrdude.conf: pick one from the Microcontroller list or press AutoDetect.")};
    }
    if (Has(log, "unknown memory")) {
        std::string memory = WordAfter(log, "unknown memory type ").value_or("");
        if (memory.empty())
            memory = WordAfter(log, "unknown memory ").value_or("");
        return {Hint("the chosen microcontroller has no memory \"" + memory +
                     "\" in this avrdude.conf: check the part and any -U in the Additional parameters.")};
    }
    // A file the tool was given comes before the port: a missing -C file or
    // a -U file it cannot open ends the run with the same reasons a port
    // that does not open has.
    if (std::optional<std::vector<std::string>> hints = FileHints(log))
        return *hints;
    const std::optional<PortOpenFailure> portFailure = PortThatDidNotOpen(log);
    if (UsbPermissionDenied(log) || (portFailure && portFailure->port == "usb" &&
                                     portFailure->reason == kPermissionDenied)) {
        return {Hint("no permission to open the USB programmer: add a udev rule for it or join the plugdev "
                     "group, then plug it in again.")};
    }
    if (portFailure && portFailure->reason == kPermissionDenied)
        return PortPermissionHints(portFailure->port, context);
    if (portFailure)
        return {Hint("the port " + portFailure->port + " does not exist."), SerialPortLine(context)};
    for (std::string_view marker : kUsbNotFound) {
        if (Has(log, marker))
            return {Hint("the USB programmer was not found: check its cable and that it is plugged in, and that you "
                         "may open the device (a udev rule or the plugdev group).")};
    }

    if (Has(log, "can't open device"))
        return {Hint("the port " + PortInLog(log, context) + " could not be opened: it does not exist or is in use."),
                SerialPortLine(context)};

    if (std::optional<std::vector<std::string>> hints = UpdiChipHints(log))
        return *hints;
    const std::optional<std::string> signature = ChipSignature(log);
    if ((signature && (*signature == "0x000000" || *signature == "0xffffff")) || Has(log, "Invalid device signature") ||
        Has(log, "invalid device signature")) {
        // An ArduinoISP answers "enter programming mode" with OK whatever the
        // chip does, so a chip that no longer listens shows up here, not as
        // a failed initialisation.
        return {Hint("the chip answered with an empty signature (" + signature.value_or("0x000000 or 0xffffff") +
                     "): it does not enter programming mode. Check the wiring and the chip's power, and lower the "
                     "programmer's clock with -B (for example -B 125kHz) in the Additional parameters."),
                Hint("if it answered before a fuse write, that write may have turned its reset pin into an I/O pin "
                     "(RSTDISBL), turned on debugWIRE (DWEN) or chosen a clock the board does not have: then only "
                     "a high-voltage programmer brings it back.")};
    }
    if (Has(log, "expected signature for")) {
        if (signature) {
            if (std::optional<std::string> part = PartWithSignature(context.partItems, *signature))
                return {Hint("the chip answers as " + *part + ": choose it or press AutoDetect.")};
            return {Hint("the chip's signature " + *signature +
                         " belongs to no microcontroller of this avrdude.conf: check the chip and its wiring.")};
        }
        return {Hint("the chip is not the chosen microcontroller: press AutoDetect.")};
    }

    const std::string memory = FailedMemory(log);
    if (Has(log, "verification mismatch") || Has(log, "verification error")) {
        if (memory == "flash")
            return {Hint("the Flash read back differs from the image: Velmora writes with -D, so a chip that held "
                         "another program"),
                    Hint("must be erased first: press Erase Chip, then Write Flash again.")};
        if (memory == "eeprom")
            return {Hint("the EEPROM read back differs from the image: some boot loaders cannot write the EEPROM "
                         "(Optiboot cannot); write it with an ISP programmer.")};
        if (IsByteMemory(memory))
            return {Hint("the " + memory + " byte read back differs: the programmer could not write it; " +
                         ByteWriteAdvice(context))};
        return {Hint("the memory read back differs from what was written: erase the chip and write again.")};
    }
    if (IsByteMemory(memory) && (Has(log, "failed") || Has(log, "unable to write"))) {
        return {Hint("the programmer could not write " + memory + ": " + ByteWriteAdvice(context))};
    }
    if (memory == "flash" && (Has(log, "not responding") || Has(log, "unable to write"))) {
        return {Hint("the programmer stopped answering while writing the Flash: an image that reaches into the boot "
                     "loader's section ends it;"),
                Hint("reset the board, keep the image below the boot loader, or write it with an ISP programmer.")};
    }
    // A programmer that answers with the wrong bytes talks at another baud
    // rate or is no boot loader at all: the same advice as silence.
    if (Has(log, "not in sync") || Has(log, "expects sync byte"))
        return {Hint("nothing answers on " + PortInLog(log, context) + ":"), Hint(NoAnswerAdvice(context))};
    if (Has(log, "initialization failed") || Has(log, "AVR device not responding") ||
        Has(log, "unable to enter programming mode") || Has(log, "error: no device")) {
        return {Hint("the programmer answers but the chip does not: check the wiring and the chip's power,"),
                Hint("and lower the programmer's clock with -B (for example -B 125kHz) in the Additional parameters.")};
    }
    if (Has(log, "not responding")) {
        return {Hint("nothing answers on " + PortInLog(log, context) + ":"), Hint(NoAnswerAdvice(context))};
    }
    if (Has(log, "unable to open programmer") || Has(log, "unable to open port")) {
        if (PortInLog(log, context) == "usb")
            return {Hint("the USB programmer could not be opened: check its cable and that it is plugged in, and "
                         "that you may open the device (a udev rule or the plugdev group).")};
        return {Hint("the port " + PortInLog(log, context) + " could not be opened."), SerialPortLine(context)};
    }
    return {};
}

std::string PortOfFailure(std::string_view log, const std::string& chosenPort)
{
    std::string joined;
    return PortInLog(BoundedLog(log, joined), chosenPort);
}

std::optional<std::string> GroupToJoin(const FailureContext& context)
{
    if (!context.portNode)
        return std::nullopt;
    const PortNode& node = *context.portNode;
    const auto listed = [&node](const auto& groups) {
        return std::find(groups.begin(), groups.end(), node.group) != groups.end();
    };
    if (!S_ISCHR(node.mode) || (node.mode & 060u) != 060u || node.rootGroup || node.group.empty() ||
        listed(kPowerfulGroups))
        return std::nullopt;
    if (listed(kSerialPortGroups) || listed(context.serialPortGroups))
        return node.group;
    return std::nullopt;
}

namespace {

std::optional<PortNode> LookAtPort(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    PortNode node;
    const passwd* user = ::getpwuid(info.st_uid);
    node.owner = user != nullptr && user->pw_name != nullptr ? user->pw_name : std::to_string(info.st_uid);
    const group* owner = ::getgrgid(info.st_gid);
    node.group = owner != nullptr && owner->gr_name != nullptr ? owner->gr_name : std::to_string(info.st_gid);
    node.rootGroup = info.st_gid == 0;
    node.mode = static_cast<unsigned>(info.st_mode);
    return node;
}

}  // namespace

FailureContext CurrentFailureContext(const MainControls& controls, SerialPortSource* ports, std::string_view log)
{
    FailureContext context;
    context.port = PortName;
    const int count = controls.ComboCount(Combo::McuType);
    context.partItems.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        context.partItems.push_back(controls.ComboItem(Combo::McuType, i));
    if (ports != nullptr) {
        context.serialPortsKnown = true;
        context.serialPorts = ports->ListPorts();
    }
    if (const ProgrammerDetails* programmer = SelectedProgrammerDetails())
        context.programmerModes = programmer->progModes;
    const std::string port = PortOfFailure(log, PortName);
    context.portNode = LookAtPort(port);
    for (const SerialPortInfo& other : context.serialPorts) {
        if (other.path == port)
            continue;
        if (std::optional<PortNode> node = LookAtPort(other.path); node && S_ISCHR(node->mode))
            context.serialPortGroups.push_back(node->group);
    }
    return context;
}

std::vector<std::string> AppendFailureHints(StatusSurface& status, const MainControls& controls,
                                            SerialPortSource* ports, bool toolReportedFailure)
{
    const std::string log = status.LogText();
    std::vector<std::string> hints = FailureHints(log, CurrentFailureContext(controls, ports, log));
    if (hints.empty() && toolReportedFailure)
        hints.push_back(Hint(std::string(kGeneralHint)));
    for (const std::string& line : hints)
        status.AppendHintLine(line);
    return hints;
}

}  // namespace velmora
