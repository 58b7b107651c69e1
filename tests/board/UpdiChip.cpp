#include "tests/board/UpdiChip.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace velmora::board {

namespace {

// ASI registers (UPDI chapter, Register Summary).
constexpr std::uint8_t kKeyStatus = 0x07;
constexpr std::uint8_t kResetRequest = 0x08;
constexpr std::uint8_t kAsiCtrlA = 0x09;
constexpr std::uint8_t kSysCtrlA = 0x0A;
constexpr std::uint8_t kSysStatus = 0x0B;

// ASI_KEY_STATUS bits.
constexpr std::uint8_t kChipEraseKey = 1 << 3;
constexpr std::uint8_t kNvmProgKey = 1 << 4;
constexpr std::uint8_t kUserRowWriteKey = 1 << 5;
// ASI_SYS_STATUS bits.
constexpr std::uint8_t kLockStatus = 1 << 0;
constexpr std::uint8_t kUserRowProg = 1 << 2;
constexpr std::uint8_t kNvmProg = 1 << 3;
constexpr std::uint8_t kResetSystem = 1 << 5;
// ASI_SYS_CTRLA: the user row data is complete.
constexpr std::uint8_t kUserRowFinal = 1 << 1;
// ASI_RESET_REQ: this value holds the system in reset, any other releases it.
constexpr std::uint8_t kResetSignature = 0x59;

// Table "Key Activation Signatures", most significant byte first.
constexpr std::string_view kChipEraseSignature = "NVMErase";
constexpr std::string_view kNvmProgSignature = "NVMProg ";
constexpr std::string_view kUserRowSignature = "NVMUs&te";

bool IsKey(const std::vector<std::uint8_t>& bytes, std::string_view signature)
{
    return bytes.size() == signature.size() && std::equal(bytes.rbegin(), bytes.rend(), signature.begin());
}

std::uint32_t AddressMask(const UpdiPart& part) { return (1u << part.addressBits) - 1; }

}  // namespace

UpdiChip::UpdiChip(UpdiMemories memories)
    : memories_(std::move(memories)),
      nvm_(MakeNvmController(memories_)),
      userRowBuffer_(memories_.Part().userRow.size, 0xFF)
{
    Latch();
}

std::uint8_t UpdiChip::LoadAsi(std::uint8_t address) const
{
    switch (address) {
    case kKeyStatus:
        return keyStatus_;
    case kAsiCtrlA:
        return asiCtrlA_;
    case kSysStatus:
        return static_cast<std::uint8_t>((locked_ ? kLockStatus : 0) | (userRowProg_ ? kUserRowProg : 0) |
                                         (nvmProg_ ? kNvmProg : 0) | (resetHeld_ ? kResetSystem : 0));
    default:
        return 0;
    }
}

void UpdiChip::StoreAsi(std::uint8_t address, std::uint8_t value)
{
    switch (address) {
    case kKeyStatus:
        // A key's status bit is cleared by writing a one to it.
        keyStatus_ &= static_cast<std::uint8_t>(~(value & (kChipEraseKey | kNvmProgKey | kUserRowWriteKey)));
        break;
    case kResetRequest:
        if (value == kResetSignature)
            resetHeld_ = true;
        else if (resetHeld_)
            ReleaseReset();
        break;
    case kAsiCtrlA:
        asiCtrlA_ = value;
        break;
    case kSysCtrlA:
        if ((value & kUserRowFinal) != 0 && userRowProg_) {
            // The user row is erased and written with what the UPDI stored.
            memories_.Of(Region::UserRow) = userRowBuffer_;
            userRowProg_ = false;
            events_.push_back("user row written through its key");
        }
        break;
    default:
        break;
    }
}

void UpdiChip::Key(const std::vector<std::uint8_t>& bytes)
{
    if (IsKey(bytes, kChipEraseSignature))
        keyStatus_ |= kChipEraseKey;
    else if (IsKey(bytes, kNvmProgSignature))
        keyStatus_ |= kNvmProgKey;
    else if (IsKey(bytes, kUserRowSignature))
        keyStatus_ |= kUserRowWriteKey;
}

void UpdiChip::UpdiDisabled()
{
    keyStatus_ = 0;
    nvmProg_ = false;
    userRowProg_ = false;
    resetHeld_ = false;
}

void UpdiChip::ReleaseReset()
{
    resetHeld_ = false;
    if ((keyStatus_ & kChipEraseKey) != 0) {
        const bool keepEeprom = memories_.EepromSave() && !(locked_ && Part().lockedEraseClearsEeprom);
        memories_.EraseFlashAndEeprom(keepEeprom);
        memories_.ClearLock();
        keyStatus_ &= static_cast<std::uint8_t>(~kChipEraseKey);
        events_.push_back(std::string("chip erase through its key: Flash") + (keepEeprom ? "" : " and EEPROM") +
                          " erased, lock bits cleared");
    }
    const bool wasLocked = locked_;
    const bool wasListening = pinListens_;
    Latch();
    if (locked_ != wasLocked)
        events_.push_back(locked_ ? "reset: the lock bits are set, the memories are closed to the UPDI"
                                  : "reset: the chip is unlocked");
    if (wasListening && !pinListens_)
        events_.push_back("reset: the reset pin configuration takes the pin from the UPDI; it stays deaf");
    nvmProg_ = (keyStatus_ & kNvmProgKey) != 0 && !locked_;
    if ((keyStatus_ & kUserRowWriteKey) != 0) {
        userRowProg_ = true;
        std::fill(userRowBuffer_.begin(), userRowBuffer_.end(), 0xFF);
    }
}

void UpdiChip::Latch()
{
    locked_ = memories_.LockSet();
    pinListens_ = true;
    if (const auto& pin = Part().resetPin)
        pinListens_ = (memories_.Of(Region::Fuses)[pin->fuse] & pin->mask) == pin->updi;
}

bool UpdiChip::Load(std::uint32_t address, std::uint8_t& value) const
{
    value = 0;
    if (locked_)
        return false;
    std::uint32_t offset = 0;
    const Region region = RegionAt(Part(), address & AddressMask(Part()), offset);
    if (region == Region::Nvmctrl)
        value = nvm_->LoadRegister(offset);
    else if (region != Region::Other)
        value = memories_.Of(region)[offset];
    return true;
}

bool UpdiChip::Reaches(std::uint32_t address) const
{
    std::uint32_t offset = 0;
    // In user row programming the UPDI may store the row also on a locked chip.
    return !locked_ || (userRowProg_ && RegionAt(Part(), address & AddressMask(Part()), offset) == Region::UserRow);
}

bool UpdiChip::Store(std::uint32_t address, std::uint8_t value)
{
    if (!Reaches(address))
        return false;
    std::uint32_t offset = 0;
    const Region region = RegionAt(Part(), address & AddressMask(Part()), offset);
    if (userRowProg_ && region == Region::UserRow) {
        userRowBuffer_[offset] = value;
        return true;
    }
    if (region == Region::Nvmctrl)
        nvm_->StoreRegister(offset, value, nvmProg_);
    else if (region != Region::Other && region != Region::SigRow)
        nvm_->StoreMemory(region, address, offset, value, nvmProg_);
    return true;
}

std::vector<std::string> UpdiChip::TakeEvents() { return std::exchange(events_, {}); }

}  // namespace velmora::board
