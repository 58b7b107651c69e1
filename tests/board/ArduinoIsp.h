#pragma once

#include <cstdint>
#include <vector>

#include "tests/board/SerialProgramming.h"

namespace velmora::board {

// An Arduino running the ArduinoISP sketch (version 04m3, the one in the
// Arduino IDE's examples, "11.ArduinoISP"): the STK500 version 1 protocol
// that avrdude's "stk500v1" and "avrisp" programmers speak, at 19200 Bd, with
// the sketch's own answers, quirks included:
// - it answers "P" (enter programming mode) with OK whether or not the
//   target echoed the Programming Enable instruction, so a chip that does
//   not listen shows up later, as a signature of 0x000000;
// - it takes every address of "U" as a word address, also for the EEPROM,
//   where avrdude 7.1's "stk500v1" sends byte addresses (avrdude issues 967
//   and 1337): EEPROM block n of 4 bytes lands at byte 8n;
// - it writes the EEPROM byte by byte and ignores the tool's SCK setting;
//   its hardware SPI runs at 16 MHz / 64 = 250 kHz.
class ArduinoIsp {
public:
    static constexpr std::uint32_t kBaudRate = 19200;
    static constexpr std::uint32_t kSckHz = 250000;

    explicit ArduinoIsp(IspTarget& target) : target_(target) {}

    // Bytes from the tool; the answers are appended to `reply`.
    void Receive(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& reply);

    // Forgets a command that the last session left unfinished, so the next
    // session's bytes are read from their start.
    void DropPartialCommand() { input_.clear(); }

    // True between "P" and "Q": the target is held in reset.
    [[nodiscard]] bool InProgrammingMode() const { return pmode_; }

private:
    struct Parameters {
        std::uint8_t deviceCode = 0;
        std::uint16_t pageSize = 0;
        std::uint16_t eepromSize = 0;
    };

    // How many bytes the command at the front of `bytes` takes; 0 while that
    // cannot be told yet.
    [[nodiscard]] std::size_t CommandLength(const std::uint8_t* bytes, std::size_t size) const;
    void Execute(const std::uint8_t* command, std::size_t length, std::vector<std::uint8_t>& reply);

    std::uint8_t Spi(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
    void ResetTarget(bool reset);
    void StartProgrammingMode();
    void EndProgrammingMode();
    [[nodiscard]] std::uint16_t CurrentPage() const;
    void WriteFlashPages(const std::uint8_t* data, std::size_t length);
    [[nodiscard]] std::uint8_t WriteEeprom(const std::uint8_t* data, std::size_t length);

    IspTarget& target_;
    std::vector<std::uint8_t> input_;
    Parameters param_;
    bool pmode_ = false;
    int error_ = 0;
    std::uint16_t here_ = 0;  // the sketch's "unsigned int": 16 bits on an AVR
};

}  // namespace velmora::board
