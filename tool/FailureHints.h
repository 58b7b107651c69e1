#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "seams/MainControls.h"
#include "seams/SerialPorts.h"
#include "seams/StatusSurface.h"

namespace velmora {

// What a hint may name besides the log: the port the run used, the serial
// ports that exist, the microcontroller list (to name a chip by its
// signature) and the group that owns the port's device.
struct FailureContext {
    std::string port;
    bool serialPortsKnown = false;  // false: nothing to say about them
    std::vector<SerialPortInfo> serialPorts;
    std::vector<std::string> partItems;  // "m328p (ATmega328P) 0x1e950f"
    std::string portGroup;               // empty when unknown
};

inline constexpr std::string_view kHintPrefix = "Hint: ";

// One or two lines that say what a failed run's log means and what to try,
// each starting with kHintPrefix; the first cause found in the log decides.
// None when the log holds no known cause.
[[nodiscard]] std::vector<std::string> FailureHints(std::string_view log, const FailureContext& context);

// For a failure the tool reported whose cause the table does not know.
inline constexpr std::string_view kGeneralHint = "the lines with \"error\" above say why avrdude failed.";

// The context as it is now: the chosen port, the part items of the
// microcontroller list, the ports from `ports` (none when it is null) and the
// group of the port's device file.
[[nodiscard]] FailureContext CurrentFailureContext(const MainControls& controls, SerialPortSource* ports);

// After a failed run: the hints for the memo's log, appended to the memo. A
// run that ended by the time limit or a cancel gets a hint only for a cause
// the log names; one the tool reported as failed always gets one.
void AppendFailureHints(StatusSurface& status, const MainControls& controls, SerialPortSource* ports,
                        bool toolReportedFailure);

}  // namespace velmora
