#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Dialect.h"

namespace velmora::sim {

enum class UpdateOp { Read, Write, Verify };

// The file formats of a -U argument. Auto only exists for input files.
enum class FileFormat { Auto, Raw, HexText, Immediate, IntelHex };

// One -U argument: MEM:OP:FILE[:FMT], or one -T terminal line (then the
// other fields are unused). The tool carries both out in the order given.
struct UpdateRequest {
    std::string memory;
    UpdateOp op = UpdateOp::Read;
    std::string file;
    FileFormat format = FileFormat::Raw;
    std::optional<std::string> terminalLine;
};

// What the command line asks for, options in any order as getopt takes them.
struct SimOptions {
    std::string programmer;
    std::string port;
    bool portGiven = false;
    std::string part;
    bool partGiven = false;
    std::string configFile = "avrdude.conf";
    std::string logFile;
    bool noAutoErase = false;  // -D
    bool erase = false;        // -e
    bool force = false;        // -F
    bool noVerify = false;     // -V
    bool noWrite = false;      // -n
    bool noSafemode = false;   // -u
    int quiet = 0;             // -q, counted
    int verbose = 0;           // -v, counted
    long baud = 0;             // -b; 0 when not given
    std::vector<UpdateRequest> updates;
};

struct ParsedCommandLine {
    std::optional<SimOptions> options;
    // The diagnostic lines for a command line that cannot be run, each ended
    // by a line feed; empty when `options` holds a value.
    std::string error;
    // The error is getopt's (an unknown option, a missing value): the usage
    // text follows it.
    bool usageShown = false;
};

// Parses the arguments after the program name as the given generation's
// getopt would: -T only where it has a terminal, its usage text after a
// refused option. Options may be joined ("-qq", "-cusbasp") or take their
// value from the next argument.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args,
                                                 const DialectTexts& texts = TextsOf(Dialect::Classic));

struct ParsedUpdate {
    std::optional<UpdateRequest> request;
    std::string error;  // lines ended by line feeds, as above
};

// Parses one -U argument. Without any colon the text is a file to write into
// flash, as the real tool takes it.
[[nodiscard]] ParsedUpdate ParseUpdate(std::string_view text);

// The stand-in's own usage text, printed after a command line that getopt
// would refuse where the generation's own text is not kept (DialectTexts).
[[nodiscard]] std::string UsageText();
// The usage text of that generation.
[[nodiscard]] std::string UsageText(const DialectTexts& texts);

}  // namespace velmora::sim
