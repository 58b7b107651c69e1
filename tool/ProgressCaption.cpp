#include "tool/ProgressCaption.h"

namespace velmora {

std::string ProgressCaption(std::uint8_t pass)
{
    const int milliseconds = pass * 500;
    return std::to_string(milliseconds / 1000) + "." + std::to_string((milliseconds % 1000) / 100) + "s ... ";
}

}  // namespace velmora
