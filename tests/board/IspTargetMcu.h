#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "tests/board/Atmega328p.h"
#include "tests/board/SerialProgramming.h"

namespace velmora::board {

class BoardMcu;

// The ATmega328P on the ISP board's header as a chip that runs: while its
// RESET line is free, the program in its Flash runs in simavr (BoardMcu),
// on the chip's own Flash and EEPROM, from the reset vector BOOTRST
// selects, at the clock its fuses select. The programmer's hold of RESET
// stops it, and what the program wrote becomes the chip's memories, which
// the serial programming interface then reads and writes; the release
// starts the program again from its reset vector, with the fuses just
// latched. A chip without a clock the board has, or with an erased Flash,
// runs nothing; with RSTDISBL programmed the hold of its pin resets
// nothing, so it runs on. Lock bits do not matter for running.
//
// The program runs no faster than the board's clock; a program that has
// ended (simavr: a jump to itself or a sleep with interrupts off) or
// crashed costs nothing from then on.
class IspTargetMcu : public IspTarget {
public:
    using Clock = std::chrono::steady_clock;

    // The chip powers up, so a program in its Flash starts.
    IspTargetMcu(Atmega328p& chip, SerialProgramming& spi);
    ~IspTargetMcu() override;
    IspTargetMcu(const IspTargetMcu&) = delete;
    IspTargetMcu& operator=(const IspTargetMcu&) = delete;

    void HoldInReset(bool held) override;
    [[nodiscard]] std::array<std::uint8_t, 4> Transfer(const std::array<std::uint8_t, 4>& mosi) override;

    // Runs the program for up to a millisecond of its time, as far as the
    // board's clock has come since the reset ended (and a millisecond
    // ahead). False when the program is behind the clock and wants to run
    // again at once.
    bool RunSlice();

    // Runs what the program is behind the board's clock by, as when the
    // board is about to lose its power.
    void CatchUp();

    // True when the program changed the chip's Flash or EEPROM since the
    // last call; what a running program wrote is the chip's from then on.
    [[nodiscard]] bool TakeChanged();

private:
    void Start(bool powerOn);
    void Stop(const char* why);
    // Makes what the program wrote the chip's memories.
    void CollectWrites();
    // Runs the program until its time reaches `targetUs` since its start.
    void RunTo(std::uint64_t targetUs);
    [[nodiscard]] std::uint64_t SimulatedUs() const;

    Atmega328p& chip_;
    SerialProgramming& spi_;
    // Made at the first start and started again at every other.
    std::unique_ptr<BoardMcu> mcu_;
    bool running_ = false;
    std::uint32_t clockHz_ = 0;
    Clock::time_point started_;
    bool held_ = false;
    bool changed_ = false;
};

}  // namespace velmora::board
