// NVMCTRL version 2, as the AVR DA data sheet (DS40002183, NVMCTRL chapter,
// Control A register) describes it: a command written to CTRLA either runs
// at once (CHER, EECHER) or enables what the following stores do:
// - FLWR 0x02: a store into the Flash (or the user row, which is written
//   like it) programs that byte: its bits can only be cleared, so the cell
//   becomes old AND new; FLPER 0x08 and FLMPER2..32 0x09-0x0D: a store
//   erases the page it falls in (or 2..32 pages, aligned);
// - EEWR 0x12, EEERWR 0x13: a store into the EEPROM, the fuses or the lock
//   key writes the byte (EEWR without erasing it first); EEBER 0x18 and
//   EEMBER2..32 0x19-0x1D erase bytes;
// - CHER 0x20 erases Flash and EEPROM (the EEPROM kept when EESAVE is set),
//   EECHER 0x30 the EEPROM;
// - a store no command enables is lost, and the ERROR field of STATUS
//   (bits 6:4) says why; it clears with the next command.

#include <algorithm>
#include <array>

#include "tests/board/UpdiNvm.h"

namespace velmora::board {

namespace {

constexpr std::uint32_t kCtrla = 0x00;
constexpr std::uint32_t kStatus = 0x02;
constexpr std::uint8_t kIllegalCommand = 0x1 << 4;
constexpr std::uint8_t kIllegalAddress = 0x2 << 4;

enum Command : std::uint8_t {
    kNoCommand = 0x00,
    kNoOperation = 0x01,
    kFlashWrite = 0x02,
    kFlashPageErase = 0x08,
    kFlashMultiPageEraseFirst = 0x09,  // 2 pages
    kFlashMultiPageEraseLast = 0x0D,   // 32 pages
    kEepromWrite = 0x12,
    kEepromEraseWrite = 0x13,
    kEepromByteErase = 0x18,
    kEepromMultiByteEraseFirst = 0x19,  // 2 bytes
    kEepromMultiByteEraseLast = 0x1D,   // 32 bytes
    kChipErase = 0x20,
    kEepromChipErase = 0x30,
};

void Erase(std::vector<std::uint8_t>& memory, std::uint32_t offset, std::uint32_t span)
{
    const std::uint32_t start = offset - offset % span;
    const std::uint32_t end = std::min<std::uint32_t>(start + span, static_cast<std::uint32_t>(memory.size()));
    std::fill(memory.begin() + start, memory.begin() + end, 0xFF);
}

class NvmControllerV2 final : public NvmController {
public:
    explicit NvmControllerV2(UpdiMemories& memories) : memories_(memories) {}

    std::uint8_t LoadRegister(std::uint32_t offset) const override
    {
        return offset == kStatus ? status_ : registers_.at(offset & 0x0F);
    }

    void StoreRegister(std::uint32_t offset, std::uint8_t value, bool programming) override
    {
        offset &= 0x0F;
        if (offset == kStatus)
            return;
        registers_[offset] = value;
        if (offset != kCtrla)
            return;
        status_ = 0;
        command_ = value & 0x7F;
        if (!programming && command_ != kNoCommand && command_ != kNoOperation) {
            status_ = kIllegalCommand;
            command_ = kNoCommand;
            return;
        }
        if (command_ == kChipErase) {
            memories_.EraseFlashAndEeprom(memories_.EepromSave());
        } else if (command_ == kEepromChipErase) {
            auto& eeprom = memories_.Of(Region::Eeprom);
            std::fill(eeprom.begin(), eeprom.end(), 0xFF);
        }
    }

    void StoreMemory(Region region, std::uint32_t, std::uint32_t offset, std::uint8_t value,
                     bool programming) override
    {
        if (!programming || !Store(region, offset, value))
            status_ = kIllegalAddress;
    }

private:
    bool Store(Region region, std::uint32_t offset, std::uint8_t value)
    {
        std::vector<std::uint8_t>& memory = memories_.Of(region);
        const UpdiPart& part = memories_.Part();
        if (region == Region::Flash || region == Region::UserRow) {
            const std::uint32_t page = region == Region::Flash ? part.flash.page : part.userRow.page;
            if (command_ == kFlashWrite)
                memory[offset] &= value;
            else if (command_ == kFlashPageErase)
                Erase(memory, offset, page);
            else if (command_ >= kFlashMultiPageEraseFirst && command_ <= kFlashMultiPageEraseLast)
                Erase(memory, offset, page << (command_ - kFlashMultiPageEraseFirst + 1));
            else
                return false;
            return true;
        }
        if (region == Region::Eeprom || region == Region::Fuses || region == Region::Lock) {
            if (command_ == kEepromWrite)
                memory[offset] &= value;
            else if (command_ == kEepromEraseWrite)
                memory[offset] = value;
            else if (command_ == kEepromByteErase)
                memory[offset] = 0xFF;
            else if (command_ >= kEepromMultiByteEraseFirst && command_ <= kEepromMultiByteEraseLast)
                Erase(memory, offset, 2u << (command_ - kEepromMultiByteEraseFirst));
            else
                return false;
            return true;
        }
        return false;
    }

    UpdiMemories& memories_;
    std::array<std::uint8_t, 16> registers_{};
    std::uint8_t status_ = 0;
    std::uint8_t command_ = kNoCommand;
};

}  // namespace

std::unique_ptr<NvmController> MakeNvmControllerV2(UpdiMemories& memories)
{
    return std::make_unique<NvmControllerV2>(memories);
}

}  // namespace velmora::board
