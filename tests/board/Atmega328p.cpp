#include "tests/board/Atmega328p.h"

#include <algorithm>

namespace velmora::board {

namespace {

// The board's own crystal (an Arduino Uno's 16 MHz on XTAL1/XTAL2).
constexpr std::uint32_t kCrystalHz = 16000000;
// Chapter 9, Table 9-1 and the sections on each source: the calibrated
// internal RC oscillator runs at 8 MHz, the watchdog oscillator at 128 kHz.
constexpr std::uint32_t kInternalRcHz = 8000000;
constexpr std::uint32_t kInternal128kHz = 128000;

// Unused bits read as 1: bits 7-3 of the extended fuse byte (Table 28-7),
// bits 7-6 of the lock byte (Table 28-1).
constexpr std::uint8_t kExtendedFuseUnused = 0xF8;
constexpr std::uint8_t kLockUnused = 0xC0;

bool Programmed(std::uint8_t byte, std::uint8_t bit) { return (byte & bit) == 0; }

}  // namespace

Atmega328p::Atmega328p() { LatchFuses(); }

Atmega328p::Atmega328p(State state) : state_(std::move(state))
{
    state_.flash.resize(kFlashSize, 0xFF);
    state_.eeprom.resize(kEepromSize, 0xFF);
    state_.extendedFuse |= kExtendedFuseUnused;
    state_.lock |= kLockUnused;
    LatchFuses();
}

void Atmega328p::LatchFuses()
{
    latchedLow_ = state_.lowFuse;
    latchedHigh_ = state_.highFuse;
    latchedLock_ = state_.lock;
}

std::uint32_t Atmega328p::ClockHz() const
{
    // Table 9-1 Device Clocking Options Select, by CKSEL3..0.
    const std::uint8_t cksel = latchedLow_ & kCkselMask;
    std::uint32_t hz = 0;
    if (cksel >= 0x6)
        hz = kCrystalHz;  // 1000-1111 low power, 0110-0111 full swing crystal oscillator
    else if (cksel == 0x3)
        hz = kInternal128kHz;
    else if (cksel == 0x2)
        hz = kInternalRcHz;
    // 0100-0101 low frequency crystal: no 32.768 kHz crystal on the board;
    // 0000 external clock: nothing drives XTAL1; 0001 is reserved.
    if (hz != 0 && Programmed(latchedLow_, kCkdiv8))
        hz /= 8;  // System Clock Prescaler: CKDIV8 starts the chip at clock/8
    return hz;
}

std::string Atmega328p::WhyNoSerialProgramming(std::uint32_t sckHz) const
{
    // Table 28-8 SPIEN "Enable Serial Program and Data Downloading".
    if (!Programmed(latchedHigh_, kSpien))
        return "SPIEN is unprogrammed: serial programming is disabled";
    // 14.3.2 Alternate Functions of Port C: with RSTDISBL programmed PC6 is
    // an I/O pin, so pulling it low no longer holds the chip in reset, and
    // 28.8 Serial Downloading works only "while RESET is pulled to GND".
    if (Programmed(latchedHigh_, kRstdisbl))
        return "RSTDISBL is programmed: the reset pin is an I/O pin";
    // Chapter 26 debugWIRE, Physical Interface: "When the DWEN Fuse is
    // programmed and Lock bits are unprogrammed, the debugWIRE system ...
    // is activated" and takes the RESET pin.
    if (Programmed(latchedHigh_, kDwen) && !Programmed(latchedLock_, kLb1) && !Programmed(latchedLock_, kLb2))
        return "DWEN is programmed: debugWIRE holds the reset pin";
    // 28.8: "Depending on CKSEL Fuses, a valid clock must be present."
    const std::uint32_t clock = ClockHz();
    if (clock == 0)
        return "CKSEL selects a clock source the board does not have";
    // 28.8: SCK low and high each at least 2 CPU clock cycles (the data
    // sheet says "> 2"; the factory setting of 1 MHz with a 250 kHz SCK is
    // exactly 2 and is how every fresh chip gets its first program).
    if (clock < 4 * sckHz)
        return "the chip's clock (" + std::to_string(clock) + " Hz) is too slow for the programmer's SCK";
    return {};
}

std::uint32_t Atmega328p::ResetAddress() const
{
    // Chapter 12 Interrupts, "Reset and Interrupt Vectors Placement": with
    // BOOTRST unprogrammed the reset vector is at 0x0000, programmed it is
    // the Boot Reset Address. Chapter 27, "ATmega328P Boot Loader
    // Parameters", Boot Size Configuration (BOOTSZ1..0): 11 256 words from
    // word 0x3F00, 10 512 from 0x3E00, 01 1024 from 0x3C00, 00 2048 from
    // 0x3800.
    if (!Programmed(latchedHigh_, kBootrst))
        return 0;
    const std::uint32_t bootWords = 256u << (3 - ((latchedHigh_ & kBootszMask) >> 1));
    return static_cast<std::uint32_t>(kFlashSize) - 2 * bootWords;
}

bool Atmega328p::ResetPinResets() const { return !Programmed(latchedHigh_, kRstdisbl); }

int Atmega328p::LockMode() const
{
    // Table 28-2 Lock Bit Protection Modes (LB2, LB1): 11 mode 1, 10 mode 2,
    // 00 mode 3; 01 is not listed and protects as mode 3 here.
    const bool lb1 = Programmed(state_.lock, kLb1);
    const bool lb2 = Programmed(state_.lock, kLb2);
    if (!lb1 && !lb2)
        return 1;
    if (lb1 && !lb2)
        return 2;
    return 3;
}

void Atmega328p::ChipErase()
{
    // 28.8 Serial Downloading: "The Chip Erase operation turns the content of
    // every memory location in both the Program and EEPROM arrays into 0xFF";
    // Table 28-8 EESAVE: the EEPROM "is preserved through the Chip Erase"
    // when programmed (it takes effect at once, 28.2.1); 28.1: "The Lock bits
    // can only be erased to '1' with the Chip Erase command"; 28.2: "The
    // status of the Fuse bits is not affected by Chip Erase."
    std::fill(state_.flash.begin(), state_.flash.end(), 0xFF);
    if (!Programmed(state_.highFuse, kEesave))
        std::fill(state_.eeprom.begin(), state_.eeprom.end(), 0xFF);
    state_.lock = 0xFF;
}

void Atmega328p::WriteFlashPage(std::size_t page, const std::array<std::uint8_t, kFlashPageBytes>& buffer)
{
    // Table 28-2: from LB mode 2 on, further programming of the Flash is
    // disabled. Programming only clears bits: a cell goes back to 1 only by
    // a chip erase, so a page written twice holds the AND of both.
    if (LockMode() >= 2)
        return;
    const std::size_t base = (page % (kFlashSize / kFlashPageBytes)) * kFlashPageBytes;
    for (std::size_t i = 0; i < kFlashPageBytes; ++i)
        state_.flash[base + i] &= buffer[i];
}

void Atmega328p::WriteEepromByte(std::size_t address, std::uint8_t value)
{
    // 28.8: the serial EEPROM write has "an auto-erase cycle ... built into
    // the self-timed programming operation", so the byte takes the new value.
    if (LockMode() >= 2)
        return;
    state_.eeprom[address % kEepromSize] = value;
}

void Atmega328p::WriteEepromPage(std::size_t page, const std::array<std::uint8_t, kEepromPageBytes>& buffer,
                                 const std::array<bool, kEepromPageBytes>& loaded)
{
    // 28.8.2 step 5B: "only byte locations loaded with the Load EEPROM Memory
    // Page instruction is altered."
    if (LockMode() >= 2)
        return;
    const std::size_t base = (page % (kEepromSize / kEepromPageBytes)) * kEepromPageBytes;
    for (std::size_t i = 0; i < kEepromPageBytes; ++i)
        if (loaded[i])
            state_.eeprom[base + i] = buffer[i];
}

void Atmega328p::WriteFuse(Fuse fuse, std::uint8_t value)
{
    // Table 28-2: the fuse bits are locked from LB mode 2 on (28.2: "the Fuse
    // bits are locked if Lock bit1 (LB1) is programmed").
    if (LockMode() >= 2)
        return;
    switch (fuse) {
    case Fuse::Low:
        state_.lowFuse = value;
        break;
    case Fuse::High:
        // Table 28-8 note 2: "The SPIEN Fuse is not accessible in serial
        // programming mode": the bit keeps its value whatever is written.
        state_.highFuse = static_cast<std::uint8_t>((value & ~kSpien) | (state_.highFuse & kSpien));
        break;
    case Fuse::Extended:
        state_.extendedFuse = value | kExtendedFuseUnused;
        break;
    }
}

void Atmega328p::WriteLock(std::uint8_t value)
{
    // Lock bits are only programmed (1 -> 0) by a write; 28.1 and 28.7.11:
    // in LB mode 3 the Boot Lock bits cannot be programmed any more.
    std::uint8_t allowed = static_cast<std::uint8_t>(value | kLockUnused);
    if (LockMode() == 3)
        allowed |= kBootLockBits;
    state_.lock &= allowed;
}

std::uint8_t Atmega328p::ReadFlash(std::size_t byteAddress) const
{
    // Table 28-2: LB mode 3 disables verification; the data sheet does not
    // say what a read then gives: the board answers 0xFF, like an erased cell.
    if (LockMode() == 3)
        return 0xFF;
    return state_.flash[byteAddress % kFlashSize];
}

std::uint8_t Atmega328p::ReadEeprom(std::size_t address) const
{
    if (LockMode() == 3)
        return 0xFF;
    return state_.eeprom[address % kEepromSize];
}

std::uint8_t Atmega328p::ReadFuse(Fuse fuse) const
{
    switch (fuse) {
    case Fuse::Low:
        return state_.lowFuse;
    case Fuse::High:
        return state_.highFuse;
    case Fuse::Extended:
        return state_.extendedFuse;
    }
    return 0xFF;
}

std::uint8_t Atmega328p::ReadLock() const { return state_.lock; }

}  // namespace velmora::board
