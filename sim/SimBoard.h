#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace velmora::sim {

// One run of the stand-in tool: the arguments after the program name, the
// diagnostics to `err` (standard error), the file "-" to `out`. Works on the
// catalog, the board settings and the chip file of the current directory.
// Returns the exit status: 0 when every operation succeeded, else 1.
[[nodiscard]] int RunSimTool(const std::vector<std::string>& args, std::ostream& err,
                             std::ostream& out);

}  // namespace velmora::sim
