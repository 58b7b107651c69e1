#include "tests/board/SerialProgramming.h"

namespace velmora::board {

namespace {

using Fuse = Atmega328p::Fuse;

// A MISO line nobody drives reads as 0 on the programmer's pin.
constexpr std::array<std::uint8_t, 4> kSilence = {0, 0, 0, 0};

std::size_t Word(std::uint8_t high, std::uint8_t low) { return static_cast<std::size_t>(high) << 8 | low; }

}  // namespace

SerialProgramming::SerialProgramming(Atmega328p& chip, std::uint32_t sckHz) : chip_(chip), sckHz_(sckHz)
{
    flashPage_.fill(0xFF);
}

void SerialProgramming::HoldInReset(bool held)
{
    if (held) {
        if (state_ != State::Running)
            return;
        // 28.8.2 step 2: in reset the chip waits for Programming Enable,
        // unless its latched fuses keep it from listening at all.
        deafness_ = chip_.WhyNoSerialProgramming(sckHz_);
        state_ = deafness_.empty() ? State::AwaitingEnable : State::Deaf;
        return;
    }
    // 28.8.2 step 7: RESET high commences normal operation, and 28.2.1: the
    // fuses written meanwhile take effect now.
    state_ = State::Running;
    deafness_.clear();
    chip_.LatchFuses();
}

bool SerialProgramming::TakeChanged()
{
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

std::array<std::uint8_t, 4> SerialProgramming::Transfer(const std::array<std::uint8_t, 4>& mosi)
{
    if (state_ == State::Running || state_ == State::Deaf)
        return kSilence;
    // While the chip listens, each byte out echoes the byte before it
    // (28.8.2 step 3: "the second byte ($53), will echo back when issuing
    // the third byte"); a read puts its data into the fourth.
    std::array<std::uint8_t, 4> miso = {0, mosi[0], mosi[1], mosi[2]};
    if (state_ == State::AwaitingEnable) {
        if (mosi[0] == 0xAC && mosi[1] == 0x53)
            state_ = State::Enabled;
        return miso;
    }
    const std::array<std::uint8_t, 4> result = Execute(mosi);
    return {miso[0], miso[1], miso[2], result[3]};
}

std::array<std::uint8_t, 4> SerialProgramming::Execute(const std::array<std::uint8_t, 4>& mosi)
{
    // Table 28-19, byte by byte; "a" are address bits, the rest of an
    // address byte is ignored as on the chip.
    std::array<std::uint8_t, 4> out = {0, 0, 0, mosi[2]};
    const std::uint8_t op = mosi[0];
    auto byteOut = [&out](std::uint8_t value) {
        out[3] = value;
        return out;
    };
    switch (op) {
    case 0xAC:
        switch (mosi[1] & 0xF0) {
        case 0x80:  // Chip Erase (the data sheet's $80; avrdude sends 100x xxxx)
            chip_.ChipErase();
            changed_ = true;
            return out;
        case 0xA0:
            if (mosi[1] == 0xA0)
                chip_.WriteFuse(Fuse::Low, mosi[3]);
            else if (mosi[1] == 0xA8)
                chip_.WriteFuse(Fuse::High, mosi[3]);
            else if (mosi[1] == 0xA4)
                chip_.WriteFuse(Fuse::Extended, mosi[3]);
            changed_ = true;
            return out;
        case 0xE0:  // Write Lock bits
            chip_.WriteLock(mosi[3]);
            changed_ = true;
            return out;
        case 0x50:  // Programming Enable again: already enabled
            return out;
        default:
            return out;
        }
    case 0xF0:  // Poll RDY/BSY: every operation has finished at once.
        return byteOut(0x00);
    case 0x4D:  // Load Extended Address byte: 32 KiB need none.
        return out;
    case 0x40:  // Load Program Memory Page, low byte: word address in 6 LSB
    case 0x48: {
        const std::size_t word = mosi[2] & 0x3F;
        flashPage_[word * 2 + (op == 0x48 ? 1 : 0)] = mosi[3];
        return out;
    }
    case 0x4C: {  // Write Program Memory Page: the page from the word address
        const std::size_t word = Word(mosi[1], mosi[2]) & 0x3FFF;
        chip_.WriteFlashPage(word / (Atmega328p::kFlashPageBytes / 2), flashPage_);
        // The page buffer is cleared once written, as chapter 27 says of
        // self-programming ("auto-erased after a Page Write"); the serial
        // programming section is silent, so the board does the same here.
        flashPage_.fill(0xFF);
        changed_ = true;
        return out;
    }
    case 0x20:  // Read Program Memory, low and high byte of a word
    case 0x28: {
        const std::size_t word = Word(mosi[1], mosi[2]) & 0x3FFF;
        return byteOut(chip_.ReadFlash(word * 2 + (op == 0x28 ? 1 : 0)));
    }
    case 0xA0:  // Read EEPROM Memory: 0000 00aa aaaa aaaa
        return byteOut(chip_.ReadEeprom(Word(mosi[1], mosi[2]) & 0x3FF));
    case 0xC0:  // Write EEPROM Memory
        chip_.WriteEepromByte(Word(mosi[1], mosi[2]) & 0x3FF, mosi[3]);
        changed_ = true;
        return out;
    case 0xC1: {  // Load EEPROM Memory Page: 0000 00aa
        const std::size_t at = mosi[2] & 0x03;
        eepromPage_[at] = mosi[3];
        eepromLoaded_[at] = true;
        return out;
    }
    case 0xC2: {  // Write EEPROM Memory Page: 0000 00aa aaaa aa00
        const std::size_t address = Word(mosi[1], mosi[2]) & 0x3FC;
        chip_.WriteEepromPage(address / Atmega328p::kEepromPageBytes, eepromPage_, eepromLoaded_);
        eepromLoaded_.fill(false);
        changed_ = true;
        return out;
    }
    case 0x58:  // Read Lock bits ($58 $00) and Read Fuse High bits ($58 $08)
        return byteOut(mosi[1] == 0x08 ? chip_.ReadFuse(Fuse::High) : chip_.ReadLock());
    case 0x50:  // Read Fuse bits ($50 $00) and Read Extended Fuse Bits ($50 $08)
        return byteOut(chip_.ReadFuse(mosi[1] == 0x08 ? Fuse::Extended : Fuse::Low));
    case 0x30: {  // Read Signature Byte: 0000 00aa
        const std::size_t at = mosi[2] & 0x03;
        return byteOut(at < Atmega328p::kSignature.size() ? Atmega328p::kSignature[at] : 0xFF);
    }
    case 0x38:  // Read Calibration Byte
        return byteOut(Atmega328p::kCalibration);
    default:
        return out;
    }
}

}  // namespace velmora::board
