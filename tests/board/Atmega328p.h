#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::board {

// The ATmega328P behind the ISP board: its Flash, EEPROM, fuse and lock
// bytes, and the rules by which programming changes them and by which the
// chip answers a programmer at all. Each rule names the section of the data
// sheet it comes from: "ATmega48A/PA/88A/PA/168A/PA/328/P", Atmel-8271H
// (08/2014), chapter 28 "Memory Programming" unless said otherwise. What the
// board leaves out is listed in tests/board/README.md.
class Atmega328p {
public:
    static constexpr std::size_t kFlashSize = 0x8000;
    static constexpr std::size_t kEepromSize = 0x400;
    // 28.5 Page Size, Table 28-11: 64 words a Flash page, 256 pages;
    // Table 28-12: 4 bytes an EEPROM page.
    static constexpr std::size_t kFlashPageBytes = 128;
    static constexpr std::size_t kEepromPageBytes = 4;

    // 28.2 Fuse Bits, Tables 28-7 to 28-9, and 28.1 Table 28-1: the values
    // the chip leaves the factory with. Internal 8 MHz RC oscillator divided
    // by 8 (1 MHz), SPIEN programmed, everything else unprogrammed.
    static constexpr std::uint8_t kFactoryLowFuse = 0x62;
    static constexpr std::uint8_t kFactoryHighFuse = 0xD9;
    static constexpr std::uint8_t kFactoryExtendedFuse = 0xFF;
    static constexpr std::uint8_t kFactoryLock = 0xFF;
    // 28.3 Signature Bytes: ATmega328P 0x1E 0x95 0x0F.
    static constexpr std::array<std::uint8_t, 3> kSignature = {0x1E, 0x95, 0x0F};
    // 28.4 Calibration Byte: every chip has its own value for its RC
    // oscillator; this is the board's chip's.
    static constexpr std::uint8_t kCalibration = 0x9C;

    // High fuse bits (Table 28-8).
    static constexpr std::uint8_t kRstdisbl = 0x80;
    static constexpr std::uint8_t kDwen = 0x40;
    static constexpr std::uint8_t kSpien = 0x20;
    static constexpr std::uint8_t kEesave = 0x08;
    static constexpr std::uint8_t kBootszMask = 0x06;
    static constexpr std::uint8_t kBootrst = 0x01;
    // Low fuse bits (Table 28-9).
    static constexpr std::uint8_t kCkdiv8 = 0x80;
    static constexpr std::uint8_t kCkselMask = 0x0F;
    // Lock bits (Table 28-1).
    static constexpr std::uint8_t kLb1 = 0x01;
    static constexpr std::uint8_t kLb2 = 0x02;
    static constexpr std::uint8_t kBootLockBits = 0x3C;

    enum class Fuse { Low, High, Extended };

    struct State {
        std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kFlashSize, 0xFF);
        std::vector<std::uint8_t> eeprom = std::vector<std::uint8_t>(kEepromSize, 0xFF);
        std::uint8_t lowFuse = kFactoryLowFuse;
        std::uint8_t highFuse = kFactoryHighFuse;
        std::uint8_t extendedFuse = kFactoryExtendedFuse;
        std::uint8_t lock = kFactoryLock;
    };

    // A factory-fresh chip, powered up.
    Atmega328p();
    // A chip with the given memories, powered up.
    explicit Atmega328p(State state);

    [[nodiscard]] const State& Memories() const { return state_; }
    [[nodiscard]] State& Memories() { return state_; }

    // 28.2.1 Latching of Fuses: "The fuses are also latched on Power-up in
    // Normal mode", and changes made in programming mode take effect when
    // the part leaves it. The board calls this at power-up and whenever the
    // programmer releases RESET.
    void LatchFuses();

    // The reason the chip does not enter serial programming mode when RESET
    // is pulled low and a programmer clocks SCK at `sckHz`; empty when it
    // does. Decided by the fuses latched last.
    [[nodiscard]] std::string WhyNoSerialProgramming(std::uint32_t sckHz) const;

    // The system clock the latched fuses give on this board (a 16 MHz
    // crystal on XTAL1/XTAL2, as an Arduino Uno has), 0 when the selected
    // source is not there.
    [[nodiscard]] std::uint32_t ClockHz() const;

    // Where the program starts after a reset, as a byte address: 0, or the
    // start of the boot section when BOOTRST is programmed. By the fuses
    // latched last.
    [[nodiscard]] std::uint32_t ResetAddress() const;
    // False when RSTDISBL is programmed (latched): the reset pin is then an
    // I/O pin, and pulling it low resets nothing.
    [[nodiscard]] bool ResetPinResets() const;

    // The protection the lock bits give now: 1, 2 or 3 (Table 28-2).
    [[nodiscard]] int LockMode() const;

    // --- What the serial programming instructions do (28.8) ---
    // The Chip Erase instruction.
    void ChipErase();
    // Write Program Memory Page: `page` (0-255) from the page buffer.
    void WriteFlashPage(std::size_t page, const std::array<std::uint8_t, kFlashPageBytes>& buffer);
    // Write EEPROM Memory (a byte) and Write EEPROM Memory Page (the bytes
    // loaded into the page buffer; `loaded` marks them).
    void WriteEepromByte(std::size_t address, std::uint8_t value);
    void WriteEepromPage(std::size_t page, const std::array<std::uint8_t, kEepromPageBytes>& buffer,
                         const std::array<bool, kEepromPageBytes>& loaded);
    void WriteFuse(Fuse fuse, std::uint8_t value);
    void WriteLock(std::uint8_t value);

    [[nodiscard]] std::uint8_t ReadFlash(std::size_t byteAddress) const;
    [[nodiscard]] std::uint8_t ReadEeprom(std::size_t address) const;
    [[nodiscard]] std::uint8_t ReadFuse(Fuse fuse) const;
    [[nodiscard]] std::uint8_t ReadLock() const;

private:
    State state_;
    // The fuse and lock values in effect (28.2.1).
    std::uint8_t latchedLow_ = kFactoryLowFuse;
    std::uint8_t latchedHigh_ = kFactoryHighFuse;
    std::uint8_t latchedLock_ = kFactoryLock;
};

}  // namespace velmora::board
