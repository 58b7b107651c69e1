#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sim {

enum class UpdateOp { Read, Write, Verify };

// The file formats of a -U argument. Auto only exists for input files.
enum class FileFormat { Auto, Raw, HexText, Immediate, IntelHex };

// One -U argument: MEM:OP:FILE[:FMT].
struct UpdateRequest {
    std::string memory;
    UpdateOp op = UpdateOp::Read;
    std::string file;
    FileFormat format = FileFormat::Raw;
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

// Parses the arguments after the program name. Options may be joined
// ("-qq", "-cusbasp") or take their value from the next argument.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

struct ParsedUpdate {
    std::optional<UpdateRequest> request;
    std::string error;  // lines ended by line feeds, as above
};

// Parses one -U argument. Without any colon the text is a file to write into
// flash, as the real tool takes it.
[[nodiscard]] ParsedUpdate ParseUpdate(std::string_view text);

// The usage text printed after a command line that getopt would refuse.
[[nodiscard]] std::string UsageText();

}  // namespace velmora::sim
