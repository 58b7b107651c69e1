#include "tool/FailureHints.h"

#include <grp.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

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

// The port a log names: on the line that says why it did not open ("cannot
// open port X: reason", "OS error: X: reason"), else in "on port X" or
// "open port X for"; the chosen port when the log names none.
std::string PortInLog(std::string_view log, const FailureContext& context)
{
    for (std::string_view reason : {": No such file or directory", ": Permission denied", ": No such device"}) {
        const std::size_t at = log.find(reason);
        if (at == std::string_view::npos)
            continue;
        const std::size_t lineStart = log.rfind('\n', at) == std::string_view::npos ? 0 : log.rfind('\n', at) + 1;
        const std::string_view line = log.substr(lineStart, at - lineStart);
        for (std::string_view marker : {"cannot open port ", "OS error: "}) {
            const std::size_t m = line.find(marker);
            if (m != std::string_view::npos && line.find(' ', m + marker.size()) == std::string_view::npos)
                return std::string(line.substr(m + marker.size()));
        }
    }
    if (std::optional<std::string> port = WordAfter(log, "can't open device \"", "\"\r\n"); port && !port->empty())
        return *port;
    for (std::string_view marker : {" on port ", "open port "}) {
        std::optional<std::string> port = WordAfter(log, marker);
        if (port && !port->empty())
            return *port;
    }
    return context.port;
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

// The memory that the log's failed verification or write was about.
std::string FailedMemory(std::string_view log)
{
    std::string memory;
    std::size_t last = 0;
    const auto consider = [&](std::string_view before, std::string_view after) {
        std::size_t from = 0;
        while ((from = log.find(before, from)) != std::string_view::npos) {
            const std::size_t start = from + before.size();
            const std::size_t end = log.find(after, start);
            const std::size_t lineEnd = log.find('\n', start);
            if (end != std::string_view::npos && (lineEnd == std::string_view::npos || end < lineEnd) &&
                end > start && from >= last) {
                last = from;
                memory = std::string(log.substr(start, end - start));
            }
            from = start;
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

bool IsByteMemory(const std::string& memory)
{
    return memory == "lock" || memory == "lockbits" || memory.ends_with("fuse");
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

constexpr std::string_view kNoAnswerHint =
    "check the port, the baud rate (for example -b 115200 or -b 57600 in the Additional parameters), and press "
    "reset just before the run or check that the board has its boot loader.";

}  // namespace

std::vector<std::string> FailureHints(std::string_view log, const FailureContext& context)
{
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
    if (Has(log, "Permission denied")) {
        const std::string port = PortInLog(log, context);
        if (port == "usb" || Has(log, "USB device") || Has(log, "usb_open")) {
            return {Hint("no permission to open the USB programmer: add a udev rule for it or join the plugdev "
                         "group, then plug it in again.")};
        }
        const std::string group = context.portGroup.empty() ? "dialout" : context.portGroup;
        return {Hint("no permission to open the port " + port + ": join the group that owns it (" + group +
                     ": sudo usermod -aG " + group + " $USER),"),
                Hint("then log out and in again.")};
    }
    if (Has(log, "No such file or directory") || Has(log, "No such device")) {
        return {Hint("the port " + PortInLog(log, context) + " does not exist."), SerialPortLine(context)};
    }
    for (std::string_view marker : kUsbNotFound) {
        if (Has(log, marker))
            return {Hint("the USB programmer was not found: check its cable and that it is plugged in, and that you "
                         "may open the device (a udev rule or the plugdev group).")};
    }

    if (Has(log, "can't open device"))
        return {Hint("the port " + PortInLog(log, context) + " could not be opened: it does not exist or is in use."),
                SerialPortLine(context)};

    const std::optional<std::string> signature = ChipSignature(log);
    if ((signature && (*signature == "0x000000" || *signature == "0xffffff")) || Has(log, "Invalid device signature") ||
        Has(log, "invalid device signature")) {
        return {Hint("the chip answered with an empty signature (" + signature.value_or("0x000000 or 0xffffff") +
                     "): check the wiring and the chip's power,"),
                Hint("and lower the programmer's clock with -B (for example -B 125kHz) in the Additional parameters.")};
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
            return {Hint("the " + memory + " byte read back differs: the programmer could not write it; a boot loader "
                         "cannot write fuses or lock bits, use an ISP programmer.")};
        return {Hint("the memory read back differs from what was written: erase the chip and write again.")};
    }
    if (IsByteMemory(memory) && (Has(log, "failed") || Has(log, "unable to write"))) {
        return {Hint("the programmer could not write " + memory +
                     ": a boot loader cannot write fuses or lock bits, use an ISP programmer.")};
    }
    if (memory == "flash" && (Has(log, "not responding") || Has(log, "unable to write"))) {
        return {Hint("the programmer stopped answering while writing the Flash: an image that reaches into the boot "
                     "loader's section ends it;"),
                Hint("reset the board, keep the image below the boot loader, or write it with an ISP programmer.")};
    }
    // A programmer that answers with the wrong bytes talks at another baud
    // rate or is no boot loader at all: the same advice as silence.
    if (Has(log, "not in sync") || Has(log, "expects sync byte"))
        return {Hint("nothing answers on " + PortInLog(log, context) + ":"), Hint(std::string(kNoAnswerHint))};
    if (Has(log, "initialization failed") || Has(log, "AVR device not responding") ||
        Has(log, "unable to enter programming mode") || Has(log, "error: no device")) {
        return {Hint("the programmer answers but the chip does not: check the wiring and the chip's power,"),
                Hint("and lower the programmer's clock with -B (for example -B 125kHz) in the Additional parameters.")};
    }
    if (Has(log, "not responding")) {
        return {Hint("nothing answers on " + PortInLog(log, context) + ":"), Hint(std::string(kNoAnswerHint))};
    }
    if (Has(log, "unable to open programmer") || Has(log, "unable to open port")) {
        if (PortInLog(log, context) == "usb")
            return {Hint("the USB programmer could not be opened: check its cable and that it is plugged in, and "
                         "that you may open the device (a udev rule or the plugdev group).")};
        return {Hint("the port " + PortInLog(log, context) + " could not be opened."), SerialPortLine(context)};
    }
    return {};
}

FailureContext CurrentFailureContext(const MainControls& controls, SerialPortSource* ports)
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
    struct stat info {};
    if (!PortName.empty() && ::stat(PortName.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
        if (const group* owner = ::getgrgid(info.st_gid); owner != nullptr && owner->gr_name != nullptr)
            context.portGroup = owner->gr_name;
    }
    return context;
}

void AppendFailureHints(StatusSurface& status, const MainControls& controls, SerialPortSource* ports,
                        bool toolReportedFailure)
{
    std::vector<std::string> hints = FailureHints(status.LogText(), CurrentFailureContext(controls, ports));
    if (hints.empty() && toolReportedFailure)
        hints.push_back(Hint(std::string(kGeneralHint)));
    for (const std::string& line : hints)
        status.AppendHintLine(line);
}

}  // namespace velmora
