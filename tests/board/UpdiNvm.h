#pragma once

#include <cstdint>
#include <memory>

#include "tests/board/UpdiMemories.h"

namespace velmora::board {

// The chip's NVM controller (NVMCTRL): its registers in the data space, and
// what a store into a memory region does while it runs a command. One
// implementation per NVMCTRL version; each follows the NVMCTRL chapter of
// its family's data sheet. Erasing and writing finish at once: the STATUS
// register never reads busy.
class NvmController {
public:
    virtual ~NvmController() = default;

    // A register, by its offset from NVMCTRL's base.
    [[nodiscard]] virtual std::uint8_t LoadRegister(std::uint32_t offset) const = 0;
    // `programming`: the UPDI holds the chip in NVM programming mode (the
    // NVMPROG key); outside it a command is refused with a write error.
    virtual void StoreRegister(std::uint32_t offset, std::uint8_t value, bool programming) = 0;
    // A store to `address` in one of the memories.
    virtual void StoreMemory(Region region, std::uint32_t address, std::uint32_t offset, std::uint8_t value,
                             bool programming) = 0;
};

// Version 0 (tinyAVR 0/1, megaAVR 0: a page buffer) and version 2 (AVR DA:
// stores write the Flash word by word once a command enables it).
[[nodiscard]] std::unique_ptr<NvmController> MakeNvmControllerV0(UpdiMemories& memories);
[[nodiscard]] std::unique_ptr<NvmController> MakeNvmControllerV2(UpdiMemories& memories);

[[nodiscard]] inline std::unique_ptr<NvmController> MakeNvmController(UpdiMemories& memories)
{
    return memories.Part().nvm == NvmVersion::V0 ? MakeNvmControllerV0(memories) : MakeNvmControllerV2(memories);
}

}  // namespace velmora::board
