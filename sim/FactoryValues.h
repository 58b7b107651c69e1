#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::sim {

// What a new chip holds in one of its memories: 0xFF for Flash, EEPROM and
// unprogrammed bytes, the datasheet's factory values for the lock and fuse
// bytes, and a typical chip's calibration bytes (they differ from chip to
// chip). Parts the table does not know get 0xFF throughout. The signature is
// not here: it comes from the catalog.
[[nodiscard]] std::vector<std::uint8_t> FactoryContents(std::string_view partId,
                                                        int memoryIndex, std::size_t size);

}  // namespace velmora::sim
