#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The window caption during a wait: half a second per pass, "0.0s ... ",
// "0.5s ... ", ... "124.5s ... "; a cancelled pass shows "125.0s ... ".
[[nodiscard]] std::string ProgressCaption(std::uint8_t pass);

}  // namespace velmora
