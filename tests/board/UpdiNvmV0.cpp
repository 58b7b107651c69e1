// NVMCTRL version 0, as the tinyAVR 1-series data sheet (DS40002204A,
// chapter 9 NVMCTRL) and the megaAVR 0-series one describe it:
// - stores into the mapped Flash, EEPROM or user row fill the page buffer
//   (one Flash page long) and set ADDR to the address stored to; a command
//   in CTRLA then works on the page ADDR lies in (Functional Description);
// - CTRLA commands (9.5.1 Control A): 0x1 WP write page buffer to memory, 0x2 ER
//   erase page, 0x3 ERWP erase and write page, 0x4 PBC page buffer clear,
//   0x5 CHER chip erase (Flash and EEPROM, the EEPROM kept when EESAVE in
//   SYSCFG0 is set; lock bits unchanged), 0x6 EEER EEPROM erase, 0x7 WFU
//   write fuse (DATA into the fuse or lock byte at ADDR, UPDI only);
// - Flash bits are only cleared by a write, set by an erase: WP without ER
//   gives the old bits AND the new; the EEPROM and the user row erase and
//   write only the bytes loaded into the page buffer;
// - the page buffer is cleared after a write or erase of a page;
// - a command that cannot run sets WRERROR in STATUS (bit 2), cleared by the
//   next command.

#include <algorithm>
#include <array>

#include "tests/board/UpdiNvm.h"

namespace velmora::board {

namespace {

constexpr std::uint32_t kCtrla = 0x00;
constexpr std::uint32_t kStatus = 0x02;
constexpr std::uint32_t kDataLow = 0x06;
constexpr std::uint32_t kAddrLow = 0x08;
constexpr std::uint32_t kAddrHigh = 0x09;
constexpr std::uint8_t kWriteError = 0x04;

enum Command : std::uint8_t {
    kNoCommand = 0x0,
    kWritePage = 0x1,
    kErasePage = 0x2,
    kEraseWritePage = 0x3,
    kPageBufferClear = 0x4,
    kChipErase = 0x5,
    kEepromErase = 0x6,
    kWriteFuse = 0x7,
};

class NvmControllerV0 final : public NvmController {
public:
    explicit NvmControllerV0(UpdiMemories& memories)
        : memories_(memories),
          buffer_(memories.Part().flash.page, 0xFF),
          loaded_(memories.Part().flash.page, false)
    {
    }

    std::uint8_t LoadRegister(std::uint32_t offset) const override
    {
        return offset == kStatus ? status_ : registers_.at(offset & 0x0F);
    }

    void StoreRegister(std::uint32_t offset, std::uint8_t value, bool programming) override
    {
        offset &= 0x0F;
        if (offset == kStatus)
            return;  // read only
        registers_[offset] = value;
        if (offset == kCtrla)
            Execute(value & 0x07, programming);
    }

    void StoreMemory(Region region, std::uint32_t address, std::uint32_t offset, std::uint8_t value,
                     bool) override
    {
        if (region != Region::Flash && region != Region::Eeprom && region != Region::UserRow)
            return;  // fuses and lock bits change only through WFU
        const std::size_t index = offset % PageOf(region);
        buffer_[index] = value;
        loaded_[index] = true;
        registers_[kAddrLow] = static_cast<std::uint8_t>(address);
        registers_[kAddrHigh] = static_cast<std::uint8_t>(address >> 8);
    }

private:
    std::uint32_t PageOf(Region region) const
    {
        const UpdiPart& part = memories_.Part();
        return region == Region::Flash ? part.flash.page : region == Region::Eeprom ? part.eeprom.page
                                                                                    : part.userRow.page;
    }

    void Execute(std::uint8_t command, bool programming)
    {
        status_ = 0;
        if (command == kNoCommand)
            return;
        if (!programming) {
            status_ = kWriteError;
            return;
        }
        const std::uint32_t address = registers_[kAddrLow] | registers_[kAddrHigh] << 8;
        std::uint32_t offset = 0;
        const Region region = RegionAt(memories_.Part(), address, offset);
        switch (command) {
        case kWritePage:
        case kErasePage:
        case kEraseWritePage:
            if (region == Region::Flash || region == Region::Eeprom || region == Region::UserRow)
                WritePage(region, offset, command != kWritePage, command != kErasePage);
            else
                status_ = kWriteError;
            ClearBuffer();
            break;
        case kPageBufferClear:
            ClearBuffer();
            break;
        case kChipErase:
            memories_.EraseFlashAndEeprom(memories_.EepromSave());
            break;
        case kEepromErase: {
            auto& eeprom = memories_.Of(Region::Eeprom);
            std::fill(eeprom.begin(), eeprom.end(), 0xFF);
            break;
        }
        case kWriteFuse:
            if (region == Region::Fuses || region == Region::Lock)
                memories_.Of(region)[offset] = registers_[kDataLow];
            else
                status_ = kWriteError;
            break;
        default:
            status_ = kWriteError;
            break;
        }
    }

    void WritePage(Region region, std::uint32_t offset, bool erase, bool write)
    {
        std::vector<std::uint8_t>& memory = memories_.Of(region);
        const std::uint32_t page = PageOf(region);
        const std::uint32_t start = offset - offset % page;
        for (std::uint32_t i = 0; i < page && start + i < memory.size(); ++i) {
            std::uint8_t& cell = memory[start + i];
            // The Flash erases whole pages; the EEPROM and the user row only
            // the bytes the page buffer holds.
            if (erase && (region == Region::Flash || loaded_[i]))
                cell = 0xFF;
            if (write && loaded_[i])
                cell &= buffer_[i];
        }
    }

    void ClearBuffer()
    {
        std::fill(buffer_.begin(), buffer_.end(), 0xFF);
        std::fill(loaded_.begin(), loaded_.end(), false);
    }

    UpdiMemories& memories_;
    std::array<std::uint8_t, 16> registers_{};
    std::uint8_t status_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::vector<bool> loaded_;
};

}  // namespace

std::unique_ptr<NvmController> MakeNvmControllerV0(UpdiMemories& memories)
{
    return std::make_unique<NvmControllerV0>(memories);
}

}  // namespace velmora::board
