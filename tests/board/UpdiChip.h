#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/board/UpdiMemories.h"
#include "tests/board/UpdiNvm.h"

namespace velmora::board {

// The chip behind the UPDI: its system bus with the memories and the NVM
// controller, and the ASI registers through which the UPDI keys, resets and
// watches it (the UPDI chapter of the family's data sheet: Enabling of Key
// Protected Interfaces, System Information Block, ASI register description).
//
// The physics a user meets:
// - Fuses and lock bits take effect at a reset (FUSE chapter: "altered
//   values are effective only after a reset"): a new lock value or reset pin
//   configuration reads back at once but acts from the next reset on, which
//   the tool gives when it leaves programming mode.
// - A locked chip gives the UPDI no access to its memories (Memory Section
//   Access from CPU and UPDI on Locked Device): loads answer 0x00, stores
//   are not acknowledged, the NVMPROG key does not start programming. Only
//   the chip erase key helps: at the next reset it erases Flash and EEPROM
//   (the EEPROM kept when EESAVE is set, except on an AVR DA that was
//   locked) and clears the lock bits.
// - On the tinyAVR the UPDI shares its pin with the reset line: RSTPINCFG
//   set to GPIO or RESET leaves the UPDI deaf from that reset on, across
//   power cycles; a real chip then needs a 12 V pulse on the pin.
class UpdiChip {
public:
    // A chip powered up: the fuses latched from its memories.
    explicit UpdiChip(UpdiMemories memories);
    UpdiChip(const UpdiChip&) = delete;
    UpdiChip& operator=(const UpdiChip&) = delete;

    [[nodiscard]] const UpdiPart& Part() const { return memories_.Part(); }
    [[nodiscard]] const UpdiMemories& Memories() const { return memories_; }

    // False once the reset pin configuration latched at the last reset has
    // taken the pin from the UPDI.
    [[nodiscard]] bool UpdiPinListens() const { return pinListens_; }

    // The ASI registers, addresses 0x07 to 0x0C of the UPDI's
    // control/status space.
    [[nodiscard]] std::uint8_t LoadAsi(std::uint8_t address) const;
    void StoreAsi(std::uint8_t address, std::uint8_t value);
    // The 8 bytes of a KEY instruction, least significant first as they
    // come over the wire.
    void Key(const std::vector<std::uint8_t>& bytes);
    // The UPDI was disabled (CTRLB.UPDIDIS): every key is void, programming
    // modes end.
    void UpdiDisabled();

    // The system bus. False where the UPDI has no access (a locked chip):
    // a load then gives nothing usable.
    [[nodiscard]] bool Load(std::uint32_t address, std::uint8_t& value) const;
    [[nodiscard]] bool Store(std::uint32_t address, std::uint8_t value);
    // Whether a store to `address` would gain the bus.
    [[nodiscard]] bool Reaches(std::uint32_t address) const;

    // What happened to the chip since the last call, for the board's log.
    [[nodiscard]] std::vector<std::string> TakeEvents();

private:
    void ReleaseReset();
    void Latch();

    UpdiMemories memories_;
    std::unique_ptr<NvmController> nvm_;
    bool locked_ = false;       // as latched at the last reset
    bool pinListens_ = true;    // as latched at the last reset
    bool resetHeld_ = false;
    bool nvmProg_ = false;
    bool userRowProg_ = false;
    std::uint8_t keyStatus_ = 0;
    std::uint8_t asiCtrlA_ = 0;
    std::vector<std::uint8_t> userRowBuffer_;
    std::vector<std::string> events_;
};

}  // namespace velmora::board
