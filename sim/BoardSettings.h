#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Dialect.h"

namespace velmora::sim {

inline constexpr const char* kBoardSettingsFile = "avrdude-sim.ini";

// The simulated board: which chip sits on it, which ports open and how it
// behaves. Every key of avrdude-sim.ini is optional; these are the defaults.
struct BoardSettings {
    std::string chip = "m8";
    std::vector<std::string> ports{"com1", "lpt1", "usb"};
    bool responding = true;
    int delayMs = 0;    // per operation, so that a run can be watched and cancelled
    bool hang = false;  // the run never ends, for the time limit
    Dialect dialect = Dialect::Classic;  // whose texts and exit statuses the tool writes
};

// Reads the [board] section of an INI text. Values that make no sense are
// reported in `warnings` (one line each) and replaced by the default.
[[nodiscard]] BoardSettings ParseBoardSettings(std::string_view iniText,
                                               std::vector<std::string>& warnings);

// Reads avrdude-sim.ini from `folder`; a missing file gives the defaults.
[[nodiscard]] BoardSettings LoadBoardSettings(const std::filesystem::path& folder,
                                              std::vector<std::string>& warnings);

// True if the port is one of the board's ports; Windows port names are not
// case-sensitive, so neither is this.
[[nodiscard]] bool PortOpens(const BoardSettings& board, std::string_view port);

// Sleeps `ms` milliseconds (forever with a negative value), in short steps.
// Returns false as soon as `folder` has disappeared: a test that removed its
// program folder must not leave a hung board behind.
[[nodiscard]] bool PauseOnBoard(int ms, const std::filesystem::path& folder);

}  // namespace velmora::sim
