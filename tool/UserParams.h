#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The additional parameters as the tool gets them: TAB, CR and LF become
// blanks, the ends are trimmed of blanks and control characters, and runs of
// blanks shrink to one. Other control characters inside the text stay.
[[nodiscard]] std::string NormalizeUserParams(std::string_view text);

// Splits the additional parameters as a user expects of a command line:
// blanks separate, double quotes group (and are dropped), nothing else is
// special. A quoted empty text ("") is an empty argument; an unclosed quote
// runs to the end.
[[nodiscard]] std::vector<std::string> SplitUserParams(std::string_view text);

}  // namespace velmora
