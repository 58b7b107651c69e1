#pragma once

#include <cstdint>

#include "buffers/ImageMemory.h"

namespace velmora {

class GridModel;

// One memory image: a fixed array in static storage, how much of it counts as
// loaded, and the grid that shows it.
struct MemoryBuffer {
    std::uint8_t* bytes = nullptr;   // not owned; lives as long as the program
    std::int32_t loadedLength = 0;   // -1 after a failed load
    std::int32_t capacity = 0;
    GridModel* grid = nullptr;
    std::int32_t lastEditedColumn = 1;
    std::int32_t lastEditedRow = 1;
    bool hexFile = false;            // set by the last load or save of a file
    ImageMemory memory = ImageMemory::Flash;  // the chip's memory the image is for
};

inline constexpr std::int32_t kFlashCapacity = 0x40000;
inline constexpr std::int32_t kEepromCapacity = 0x4000;

extern MemoryBuffer FlashBuffer;
extern MemoryBuffer EepromBuffer;

// Start-up values of both records over their static arrays, with the grids
// that show them, then the labels of both grids (InitGridHeaders on Flash,
// then EEPROM). The arrays are not cleared: they start as zeros and only
// loads change them.
void SetUpBuffers(GridModel& flashGrid, GridModel& eepromGrid);

}  // namespace velmora
