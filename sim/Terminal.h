#pragma once

#include <string_view>

#include "sim/Operations.h"

namespace velmora::sim {

// One -T line as avrdude's terminal takes it: its first word picks the
// command (an unambiguous beginning of its name is enough), the rest are the
// command's words. Of the commands only `config` is simulated
// (ConfigCommand.h); the others end the run with a line that says so. The
// command's listing goes to the tool's standard output, as avrdude's does.
[[nodiscard]] OpResult RunTerminalLine(Session& session, std::string_view line);

}  // namespace velmora::sim
