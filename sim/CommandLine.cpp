#include "sim/CommandLine.h"

#include <cctype>
#include <cstdlib>

namespace velmora::sim {

namespace {

// Options that take a value, and options that stand alone, as avrdude 5.x
// accepts them; -T (a terminal line) where the generation has it. -t (the
// interactive terminal) and -O (oscillator calibration) are refused: they
// need a chip conversation the board does not model.
constexpr std::string_view kValueOptions = "pbBcCEiPUlxY";
constexpr std::string_view kFlagOptions = "DeFnVuqvsy";

bool IsNumber(const std::string& text, bool allowFraction)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    if (allowFraction)
        std::strtod(text.c_str(), &end);
    else
        std::strtol(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

std::string ParseError(std::string_view text, const std::string& reason)
{
    return reason + "avrdude: error parsing update operation '" + std::string(text) + "'\n";
}

// Stores one option with its value; returns the diagnostic for a bad value.
std::string ApplyValueOption(char letter, const std::string& value, SimOptions& options)
{
    switch (letter) {
    case 'p':
        options.part = value;
        options.partGiven = true;
        break;
    case 'c':
        options.programmer = value;
        break;
    case 'P':
        options.port = value;
        options.portGiven = true;
        break;
    case 'C':
        options.configFile = value;
        break;
    case 'l':
        options.logFile = value;
        break;
    case 'b':
        if (!IsNumber(value, false))
            return "avrdude: invalid baud rate specified '" + value + "'\n";
        options.baud = std::strtol(value.c_str(), nullptr, 0);
        break;
    case 'B':
        if (!IsNumber(value, true))
            return "avrdude: invalid bit clock period specified '" + value + "'\n";
        break;
    case 'i':
        if (!IsNumber(value, false))
            return "avrdude: invalid isp clock delay specified '" + value + "'\n";
        break;
    case 'Y':
        if (!IsNumber(value, false))
            return "avrdude: erase cycle count '" + value + "' is not a number\n";
        break;
    case 'T': {
        UpdateRequest line;
        line.terminalLine = value;
        options.updates.push_back(std::move(line));
        break;
    }
    case 'U': {
        ParsedUpdate update = ParseUpdate(value);
        if (!update.request)
            return update.error;
        options.updates.push_back(*update.request);
        break;
    }
    default:  // -E and -x carry programmer details the board ignores
        break;
    }
    return {};
}

void ApplyFlagOption(char letter, SimOptions& options)
{
    switch (letter) {
    case 'D': options.noAutoErase = true; break;
    case 'e': options.erase = true; break;
    case 'F': options.force = true; break;
    case 'n': options.noWrite = true; break;
    case 'V': options.noVerify = true; break;
    case 'u': options.noSafemode = true; break;
    case 'q': ++options.quiet; break;
    case 'v': ++options.verbose; break;
    default: break;  // -s and -y change nothing on the simulated board
    }
}

}  // namespace

std::string UsageText()
{
    return "Usage: avrdude [options]\n"
           "Options:\n"
           "  -p <partno>                Required. Specify AVR device.\n"
           "  -b <baudrate>              Override RS-232 baud rate.\n"
           "  -B <bitclock>              Specify JTAG/STK500v2 bit clock period (us).\n"
           "  -C <config-file>           Specify location of configuration file.\n"
           "  -c <programmer>            Specify programmer type.\n"
           "  -D                         Disable auto erase for flash memory\n"
           "  -i <delay>                 ISP Clock Delay [in microseconds]\n"
           "  -P <port>                  Specify connection port.\n"
           "  -F                         Override invalid signature check.\n"
           "  -e                         Perform a chip erase.\n"
           "  -U <memtype>:r|w|v:<filename>[:format]\n"
           "                             Memory operation.\n"
           "                             Multiple -U options are allowed, each request\n"
           "                             is performed in the order specified.\n"
           "  -n                         Do not write anything to the device.\n"
           "  -V                         Do not verify.\n"
           "  -u                         Disable safemode.\n"
           "  -s                         Silent safemode operation.\n"
           "  -E <exitcode>[,<exitcode>] List programmer exit settings.\n"
           "  -x <extended_param>        Pass <extended_param> to programmer.\n"
           "  -y                         Count # erase cycles in EEPROM.\n"
           "  -Y <number>                Initialize erase cycle # in EEPROM.\n"
           "  -v                         Verbose output. -v -v for more.\n"
           "  -q                         Quell progress output. -q -q for less.\n"
           "  -l logfile                 Use logfile rather than stderr for diagnostics.\n"
           "  -?                         Display this usage.\n"
           "\n"
           "avrdude-sim: the simulated programmer and chip of Velmora's demo and tests\n";
}

std::string UsageText(const DialectTexts& texts)
{
    return texts.usage != nullptr ? std::string(texts.usage) : UsageText();
}

ParsedUpdate ParseUpdate(std::string_view text)
{
    ParsedUpdate result;
    const std::size_t firstColon = text.find(':');
    if (firstColon == std::string_view::npos) {
        result.request = UpdateRequest{"flash", UpdateOp::Write, std::string(text), FileFormat::Auto, std::nullopt};
        return result;
    }

    UpdateRequest request;
    request.memory = std::string(text.substr(0, firstColon));
    if (request.memory.empty()) {
        result.error = ParseError(text, "avrdude: invalid update operation: no memory type\n");
        return result;
    }
    std::string_view rest = text.substr(firstColon + 1);
    const char op = rest.empty() ? '\0' : rest[0];
    switch (op) {
    case 'r': request.op = UpdateOp::Read; break;
    case 'w': request.op = UpdateOp::Write; break;
    case 'v': request.op = UpdateOp::Verify; break;
    default: {
        const std::string shown = op == '\0' ? std::string() : std::string(1, op);
        result.error = ParseError(text, "avrdude: invalid I/O mode '" + shown +
                                            "' in update operation\n"
                                            "  allowed values are:\n"
                                            "    r = read device\n"
                                            "    w = write device\n"
                                            "    v = verify device\n");
        return result;
    }
    }
    if (rest.size() < 2 || rest[1] != ':') {
        result.error = ParseError(text, "avrdude: invalid update operation\n");
        return result;
    }
    rest = rest.substr(2);

    // The format is the one letter after the last colon. A longer tail after
    // a colon in second place is a Windows drive ("C:\image.hex"), not a format.
    std::string_view file = rest;
    std::string_view format;
    const std::size_t lastColon = rest.rfind(':');
    if (lastColon != std::string_view::npos) {
        std::string_view tail = rest.substr(lastColon + 1);
        const bool driveLetter = lastColon == 1 && tail.size() > 1 &&
                                 std::isalpha(static_cast<unsigned char>(rest[0]));
        if (!driveLetter) {
            file = rest.substr(0, lastColon);
            format = tail;
        }
    }
    if (file.empty()) {
        result.error = ParseError(text, "avrdude: invalid update operation: no file name\n");
        return result;
    }
    request.file = std::string(file);

    const bool formatGiven = file.size() != rest.size();
    if (!formatGiven) {
        request.format = request.op == UpdateOp::Read ? FileFormat::Raw : FileFormat::Auto;
    } else if (format == "r") {
        request.format = FileFormat::Raw;
    } else if (format == "h") {
        request.format = FileFormat::HexText;
    } else if (format == "m") {
        request.format = FileFormat::Immediate;
    } else if (format == "i") {
        request.format = FileFormat::IntelHex;
    } else if (format == "a") {
        request.format = request.op == UpdateOp::Read ? FileFormat::Raw : FileFormat::Auto;
    } else if (format == "s" || format == "d" || format == "o" || format == "b") {
        result.error = ParseError(text, "avrdude-sim: file format '" + std::string(format) +
                                            "' is not simulated; use r, h, m, i or a\n");
        return result;
    } else {
        result.error = ParseError(text, "avrdude: invalid file format '" + std::string(format) +
                                            "' in update operation\n");
        return result;
    }
    result.request = request;
    return result;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args, const DialectTexts& texts)
{
    ParsedCommandLine result;
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words that belong to no option (an empty one from a launcher that
        // splits Velmora's command at single blanks, a stray word among the
        // user's parameters) are left over by getopt and ignored by the real
        // tool, which then runs as if they were not there.
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        for (std::size_t pos = 1; pos < arg.size(); ++pos) {
            const char letter = arg[pos];
            if (kValueOptions.find(letter) != std::string_view::npos ||
                (letter == 'T' && texts.terminalOption)) {
                std::string value;
                if (pos + 1 < arg.size()) {
                    value = arg.substr(pos + 1);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    result.error = std::string("avrdude: option requires an argument -- '") +
                                   letter + "'\n" + UsageText(texts);
                    result.usageShown = true;
                    return result;
                }
                std::string problem = ApplyValueOption(letter, value, options);
                if (!problem.empty()) {
                    result.error = problem;
                    return result;
                }
                break;  // the rest of this argument was the value
            }
            if (kFlagOptions.find(letter) != std::string_view::npos) {
                ApplyFlagOption(letter, options);
                continue;
            }
            if (letter == 't' || letter == 'O') {
                result.error = std::string("avrdude-sim: option -") + letter +
                               " is not simulated\n";
                return result;
            }
            if (letter == '?') {
                result.error = UsageText(texts);
                return result;
            }
            result.error = std::string("avrdude: invalid option -- '") + letter + "'\n" +
                           UsageText(texts);
            result.usageShown = true;
            return result;
        }
    }
    result.options = std::move(options);
    return result;
}

}  // namespace velmora::sim
