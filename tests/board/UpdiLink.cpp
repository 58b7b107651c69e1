#include "tests/board/UpdiLink.h"

#include "tests/board/UpdiChip.h"

namespace velmora::board {

namespace {

constexpr std::uint8_t kBreak = 0x00;
constexpr std::uint8_t kSynch = 0x55;
constexpr std::uint8_t kAck = 0x40;

// Opcodes, bits 7:5 (UPDI Instruction Set).
constexpr std::uint8_t kLds = 0x00;
constexpr std::uint8_t kLd = 0x20;
constexpr std::uint8_t kSts = 0x40;
constexpr std::uint8_t kSt = 0x60;
constexpr std::uint8_t kLdcs = 0x80;
constexpr std::uint8_t kRepeat = 0xA0;
constexpr std::uint8_t kStcs = 0xC0;
constexpr std::uint8_t kKey = 0xE0;

// Pointer access of LD/ST, bits 3:2.
constexpr std::uint8_t kPointerIncrement = 1;
constexpr std::uint8_t kPointerItself = 2;

// Control/status space: the UPDI's own registers; the ASI from 0x07 on.
constexpr std::uint8_t kStatusA = 0x00;
constexpr std::uint8_t kCtrlA = 0x02;
constexpr std::uint8_t kCtrlB = 0x03;
constexpr std::uint8_t kFirstAsi = 0x07;
constexpr std::uint8_t kResponseSignatureDisable = 1 << 3;  // CTRLA.RSD
constexpr std::uint8_t kUpdiDisable = 1 << 2;               // CTRLB.UPDIDIS

std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

}  // namespace

UpdiLink::UpdiLink(UpdiChip& chip) : chip_(chip) {}

void UpdiLink::Reset(Phase phase)
{
    phase_ = phase;
    repeat_ = 0;
    ctrlA_ = 0;
    ctrlB_ = 0;
}

void UpdiLink::Receive(std::uint8_t byte, std::vector<std::uint8_t>& answer)
{
    if (!chip_.UpdiPinListens()) {
        // The pin is a GPIO or the reset line now: nothing reaches the UPDI.
        if (phase_ != Phase::Disabled) {
            chip_.UpdiDisabled();
            Reset(Phase::Disabled);
        }
        return;
    }
    switch (phase_) {
    case Phase::Disabled:
        Reset(Phase::Synch);  // the enable pulse
        return;
    case Phase::Synch:
    case Phase::Error:
        if (byte == kBreak)
            Reset(Phase::Synch);
        else if (phase_ == Phase::Synch)
            phase_ = byte == kSynch ? Phase::Opcode : Phase::Error;
        return;
    case Phase::Opcode:
        Decode(byte, answer);
        return;
    case Phase::Operand:
        operand_.push_back(byte);
        if (operand_.size() == operandSize_)
            OperandComplete(answer);
        return;
    case Phase::Data:
        data_.push_back(byte);
        if (data_.size() == itemSize_)
            DataComplete(answer);
        return;
    }
}

void UpdiLink::Decode(std::uint8_t opcode, std::vector<std::uint8_t>& answer)
{
    opcode_ = opcode;
    operand_.clear();
    data_.clear();
    phase_ = Phase::Synch;
    const std::uint8_t sizeA = (opcode >> 2) & 0x03;
    const std::uint8_t sizeB = opcode & 0x03;
    auto needOperand = [this](std::size_t size) {
        operandSize_ = size;
        phase_ = Phase::Operand;
    };
    switch (opcode & 0xE0) {
    case kLds:
    case kSts:
        if (sizeA > 2 || sizeB > 1) {
            phase_ = Phase::Error;
            return;
        }
        needOperand(sizeA + 1u);
        return;
    case kLd:
        if (sizeA > kPointerItself || sizeB > 2) {
            phase_ = Phase::Error;
        } else if (sizeA == kPointerItself) {
            for (std::uint8_t i = 0; i <= sizeB; ++i)
                answer.push_back(static_cast<std::uint8_t>(pointer_ >> (8 * i)));
        } else {
            itemSize_ = sizeB + 1u;
            LoadItems(repeat_ + 1, answer);
        }
        repeat_ = 0;
        return;
    case kSt:
        if (sizeA > kPointerItself || sizeB > 2) {
            phase_ = Phase::Error;
        } else if (sizeA == kPointerItself) {
            needOperand(sizeB + 1u);
        } else {
            itemSize_ = sizeB + 1u;
            itemsLeft_ = repeat_ + 1;
            phase_ = Phase::Data;
        }
        repeat_ = 0;
        return;
    case kLdcs:
        if ((opcode & 0x10) != 0)
            phase_ = Phase::Error;
        else
            answer.push_back(LoadCs(opcode & 0x0F));
        return;
    case kRepeat:
        if ((opcode & 0x1C) != 0 || sizeB > 1)
            phase_ = Phase::Error;
        else
            needOperand(sizeB + 1u);
        return;
    case kStcs:
        if ((opcode & 0x10) != 0)
            phase_ = Phase::Error;
        else
            needOperand(1);
        return;
    case kKey: {
        if ((opcode & 0x18) != 0 || sizeB > 2) {
            phase_ = Phase::Error;
            return;
        }
        const std::size_t size = std::size_t{8} << sizeB;
        if ((opcode & 0x04) != 0) {
            // The System Information Block, as long as asked for.
            const std::string& sib = chip_.Part().sib;
            for (std::size_t i = 0; i < size; ++i)
                answer.push_back(i < sib.size() ? static_cast<std::uint8_t>(sib[i]) : 0);
        } else {
            needOperand(size);
        }
        return;
    }
    default:
        phase_ = Phase::Error;
        return;
    }
}

void UpdiLink::OperandComplete(std::vector<std::uint8_t>& answer)
{
    phase_ = Phase::Synch;
    const std::uint32_t value = LittleEndian(operand_);
    switch (opcode_ & 0xE0) {
    case kLds: {
        std::uint8_t byte = 0;
        for (std::uint8_t i = 0; i <= (opcode_ & 0x03); ++i) {
            (void)chip_.Load(value + i, byte);
            answer.push_back(byte);
        }
        return;
    }
    case kSts: {
        // The ACK after the address says the store gained the bus.
        storeAddress_ = value;
        storeOk_ = chip_.Reaches(value);
        if (storeOk_)
            Acknowledge(answer);
        itemSize_ = (opcode_ & 0x03) + 1u;
        itemsLeft_ = 1;
        phase_ = Phase::Data;
        return;
    }
    case kSt:  // the pointer itself
        pointer_ = value;
        Acknowledge(answer);
        return;
    case kRepeat:
        repeat_ = value;
        return;
    case kStcs:
        StoreCs(opcode_ & 0x0F, static_cast<std::uint8_t>(value));
        return;
    case kKey:
        chip_.Key(operand_);
        return;
    default:
        return;
    }
}

void UpdiLink::DataComplete(std::vector<std::uint8_t>& answer)
{
    const bool direct = (opcode_ & 0xE0) == kSts;
    const std::uint32_t address = direct ? storeAddress_ : pointer_;
    bool stored = !direct || storeOk_;
    for (std::size_t i = 0; i < data_.size(); ++i)
        stored = chip_.Store(address + static_cast<std::uint32_t>(i), data_[i]) && stored;
    if (!direct && ((opcode_ >> 2) & 0x03) == kPointerIncrement)
        pointer_ += static_cast<std::uint32_t>(data_.size());
    if (stored)
        Acknowledge(answer);
    data_.clear();
    if (--itemsLeft_ == 0)
        phase_ = Phase::Synch;
}

void UpdiLink::LoadItems(std::size_t count, std::vector<std::uint8_t>& answer)
{
    const bool increment = ((opcode_ >> 2) & 0x03) == kPointerIncrement;
    std::uint32_t address = pointer_;
    for (std::size_t item = 0; item < count; ++item) {
        for (std::size_t i = 0; i < itemSize_; ++i) {
            std::uint8_t byte = 0;
            (void)chip_.Load(address + static_cast<std::uint32_t>(i), byte);
            answer.push_back(byte);
        }
        if (increment)
            address += static_cast<std::uint32_t>(itemSize_);
    }
    pointer_ = address;
}

void UpdiLink::Acknowledge(std::vector<std::uint8_t>& answer) const
{
    if ((ctrlA_ & kResponseSignatureDisable) == 0)
        answer.push_back(kAck);
}

std::uint8_t UpdiLink::LoadCs(std::uint8_t address) const
{
    switch (address) {
    case kStatusA:
        return chip_.Part().updiStatusA;
    case kCtrlA:
        return ctrlA_;
    case kCtrlB:
        return ctrlB_;
    default:
        return address >= kFirstAsi ? chip_.LoadAsi(address) : 0;
    }
}

void UpdiLink::StoreCs(std::uint8_t address, std::uint8_t value)
{
    if (address == kCtrlA) {
        ctrlA_ = value;
    } else if (address == kCtrlB) {
        ctrlB_ = value;
        if ((value & kUpdiDisable) != 0) {
            chip_.UpdiDisabled();
            Reset(Phase::Disabled);
        }
    } else if (address >= kFirstAsi) {
        chip_.StoreAsi(address, value);
    }
}

}  // namespace velmora::board
