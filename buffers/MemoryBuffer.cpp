#include "buffers/MemoryBuffer.h"

#include "buffers/GridModel.h"
#include "buffers/HexGrid.h"

namespace velmora {

namespace {

// Sized for the largest parts; never allocated or freed while the program runs.
std::uint8_t flashBytes[kFlashCapacity];
std::uint8_t eepromBytes[kEepromCapacity];

}  // namespace

MemoryBuffer FlashBuffer;
MemoryBuffer EepromBuffer;

void SetUpBuffers(GridModel& flashGrid, GridModel& eepromGrid)
{
    FlashBuffer = MemoryBuffer{flashBytes, 0, kFlashCapacity, &flashGrid, 1, 1, false, ImageMemory::Flash};
    EepromBuffer = MemoryBuffer{eepromBytes, 0, kEepromCapacity, &eepromGrid, 1, 1, false, ImageMemory::Eeprom};
    InitGridHeaders(FlashBuffer);
    InitGridHeaders(EepromBuffer);
}

}  // namespace velmora
