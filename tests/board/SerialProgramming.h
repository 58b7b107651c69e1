#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tests/board/Atmega328p.h"

namespace velmora::board {

// What an in-system programmer drives on its target: the RESET line and
// four-byte transfers on the SPI lines.
class IspTarget {
public:
    virtual ~IspTarget() = default;
    // true: RESET pulled low (programming may begin); false: released.
    virtual void HoldInReset(bool held) = 0;
    // One serial programming instruction: the four bytes sent on MOSI, the
    // four bytes read back on MISO at the same time.
    [[nodiscard]] virtual std::array<std::uint8_t, 4> Transfer(const std::array<std::uint8_t, 4>& mosi) = 0;
};

// The ATmega328P's serial programming interface (28.8 Serial Downloading,
// Table 28-19 Serial Programming Instruction Set): it decodes each
// instruction and carries it out on the chip.
class SerialProgramming : public IspTarget {
public:
    // sckHz: the programmer's SCK, which the chip's clock must keep up with.
    SerialProgramming(Atmega328p& chip, std::uint32_t sckHz);

    void HoldInReset(bool held) override;
    [[nodiscard]] std::array<std::uint8_t, 4> Transfer(const std::array<std::uint8_t, 4>& mosi) override;

    // True after a Programming Enable that the chip answered.
    [[nodiscard]] bool Enabled() const { return state_ == State::Enabled; }
    // Why the chip did not enter programming mode at the last reset, for the
    // board's log; empty when it did or the reset is not held.
    [[nodiscard]] const std::string& Deafness() const { return deafness_; }
    // True when an instruction changed a memory since the last call.
    [[nodiscard]] bool TakeChanged();

private:
    enum class State { Running, AwaitingEnable, Enabled, Deaf };

    std::array<std::uint8_t, 4> Execute(const std::array<std::uint8_t, 4>& mosi);

    Atmega328p& chip_;
    std::uint32_t sckHz_;
    State state_ = State::Running;
    std::string deafness_;
    bool changed_ = false;
    std::array<std::uint8_t, Atmega328p::kFlashPageBytes> flashPage_{};
    std::array<std::uint8_t, Atmega328p::kEepromPageBytes> eepromPage_{};
    std::array<bool, Atmega328p::kEepromPageBytes> eepromLoaded_{};
};

}  // namespace velmora::board
