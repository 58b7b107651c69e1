#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seams/MainControls.h"
#include "seams/SerialPorts.h"
#include "seams/StatusSurface.h"

namespace velmora {

// The device file of a port as the system shows it: who may open it.
struct PortNode {
    std::string owner;      // the user's name (its number when it has none)
    std::string group;      // the group's name (its number when it has none)
    bool rootGroup = false; // group id 0, whatever its name
    unsigned mode = 0;      // st_mode: the file's type and permission bits
};

// What a hint may name besides the log: the port the run used, the serial
// ports that exist, the microcontroller list (to name a chip by its
// signature), and who may open the port's device.
struct FailureContext {
    std::string port;
    bool serialPortsKnown = false;  // false: nothing to say about them
    std::vector<SerialPortInfo> serialPorts;
    std::vector<std::string> partItems;  // "m328p (ATmega328P) 0x1e950f"
    // The device file of the port the log says it could not open (else of
    // the chosen port); none when it could not be looked at.
    std::optional<PortNode> portNode;
    // The groups of the other serial ports on this machine.
    std::vector<std::string> serialPortGroups;
    // The chosen programmer's interfaces (prog_modes, catalog/ProgModes.h);
    // none when avrdude.conf does not say (a classic file).
    std::optional<std::uint32_t> programmerModes;
};

inline constexpr std::string_view kHintPrefix = "Hint: ";

// What the hints read of a long log: its first and its last kHintReadBytes
// (whole lines). A tool names the cause of a failure near one end of its
// log: a port, a file or an option at the start, what failed at the end.
inline constexpr std::size_t kHintReadBytes = 64 * 1024;

// One or two lines that say what a failed run's log means and what to try,
// each starting with kHintPrefix; the first cause found in the log decides.
// None when the log holds no known cause. Linear in what it reads.
[[nodiscard]] std::vector<std::string> FailureHints(std::string_view log, const FailureContext& context);

// The port a failed run's log is about: the one it says could not be
// opened, else one it names, else the chosen port.
[[nodiscard]] std::string PortOfFailure(std::string_view log, const std::string& chosenPort);

// The group a user should join to open the port: only that of a serial
// device whose group may read and write it, one of the groups serial ports
// use (dialout, uucp, tty, plugdev or the group of the other serial ports),
// never root or another group that opens far more than a port (disk, ...).
[[nodiscard]] std::optional<std::string> GroupToJoin(const FailureContext& context);

// For a failure the tool reported whose cause the table does not know.
inline constexpr std::string_view kGeneralHint = "the lines with \"error\" above say why avrdude failed.";

// The context as it is now: the chosen port, the part items of the
// microcontroller list, the ports from `ports` (none when it is null), the
// device file of the port the log is about and the groups of the others.
[[nodiscard]] FailureContext CurrentFailureContext(const MainControls& controls, SerialPortSource* ports,
                                                   std::string_view log);

// After a failed run: the hints for the memo's log, appended to the memo and
// returned. A run that ended by the time limit or a cancel gets a hint only
// for a cause the log names; one the tool reported as failed always gets one.
std::vector<std::string> AppendFailureHints(StatusSurface& status, const MainControls& controls,
                                            SerialPortSource* ports, bool toolReportedFailure);

}  // namespace velmora
