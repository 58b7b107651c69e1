#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The erase is the one operation whose arguments are exactly this; it alone
// runs without -D.
inline constexpr const char* kEraseArguments = "-e";

// The command text shown in the log: base command line, a blank, the
// additional parameters, " -D" unless the operation arguments are exactly
// "-e", then " -q " and the operation arguments.
[[nodiscard]] std::string ComposeToolCommand(const std::string& base, const std::string& params,
                                             const std::string& opArgs);

// The operation arguments split at blanks (they hold no quotes).
[[nodiscard]] std::vector<std::string> SplitAtBlanks(std::string_view text);

// The argument list the tool is started with, matching ComposeToolCommand
// word for word but with every value its own argument, so no selection or
// parameter text can reach a shell.
[[nodiscard]] std::vector<std::string> BuildToolArguments(const std::string& programmerId,
                                                          const std::string& portName,
                                                          const std::string& partId,
                                                          const std::string& params,
                                                          const std::string& opArgs);

// True when the arguments change the chip: an erase ("-e") or a -U operation
// that writes ("mem:w:..."; a -U with a bare file name also writes Flash).
[[nodiscard]] bool ChangesChip(const std::vector<std::string>& arguments);

}  // namespace velmora
