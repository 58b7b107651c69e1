#pragma once

#include <string_view>

namespace velmora {

enum class LogVerdict { Undecided, Success, Failure };

// Judges the run log so far. Failure texts go before the success text: a log
// that holds both is a failure. The classic texts are checked first, then
// those of avrdude 7.x, which prints "Thank you." after nearly every failure.
// A signature mismatch is no failure here: auto-detection reads the signature
// line that the mismatch prints.
[[nodiscard]] LogVerdict JudgeLogText(std::string_view text);

}  // namespace velmora
