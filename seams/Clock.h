#pragma once

#include <chrono>

namespace velmora {

// The wall clock, for the times that name files; tests set it.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::chrono::system_clock::time_point Now() = 0;
};

}  // namespace velmora
