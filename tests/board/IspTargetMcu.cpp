#include "tests/board/IspTargetMcu.h"

#include <algorithm>
#include <iostream>

#include "tests/board/BoardMcu.h"

namespace velmora::board {

namespace {

// A slice of the program's time between two looks at the terminal.
constexpr std::uint64_t kSliceUs = 1000;
// How far the program may run ahead of the board's clock: a slice, so the
// first slice after the reset ends runs at once.
constexpr std::uint64_t kAheadUs = kSliceUs;
// Behind the clock by more than this (a busy machine), the program forgives
// the rest rather than racing to catch up; what it is behind by is run when
// the programmer holds RESET, so a program gets at least this much of its
// time before the next session sees the chip.
constexpr std::uint64_t kBehindLimitUs = 100000;

std::uint64_t MicrosecondsSince(IspTargetMcu::Clock::time_point start)
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(IspTargetMcu::Clock::now() - start).count());
}

}  // namespace

IspTargetMcu::IspTargetMcu(Atmega328p& chip, SerialProgramming& spi) : chip_(chip), spi_(spi) { Start(true); }

IspTargetMcu::~IspTargetMcu() = default;

void IspTargetMcu::Start(bool powerOn)
{
    const Atmega328p::State& memories = chip_.Memories();
    // 28.8 Serial Downloading: "Depending on CKSEL Fuses, a valid clock must
    // be present"; without one the chip does nothing at all.
    clockHz_ = chip_.ClockHz();
    if (clockHz_ == 0) {
        std::cerr << "velmora_sim_board: the target has no clock (CKSEL selects one the board lacks); nothing runs\n";
        return;
    }
    // An erased Flash is 0xFFFF words from end to end, which do nothing.
    if (std::all_of(memories.flash.begin(), memories.flash.end(), [](std::uint8_t b) { return b == 0xFF; })) {
        std::cerr << "velmora_sim_board: the target's Flash is erased; nothing runs\n";
        return;
    }
    BoardMcu::BareChip bare;
    bare.flash = memories.flash;
    bare.eeprom = memories.eeprom;
    bare.resetAddress = chip_.ResetAddress();
    bare.clockHz = clockHz_;
    bare.powerOn = powerOn;
    if (mcu_ == nullptr)
        mcu_ = std::make_unique<BoardMcu>(bare);
    else
        mcu_->Restart(bare);
    running_ = true;
    started_ = Clock::now();
    std::cerr << "velmora_sim_board: the target runs its program from 0x" << std::hex << bare.resetAddress
              << std::dec << " at " << clockHz_ << " Hz\n";
}

void IspTargetMcu::Stop(const char* why)
{
    CollectWrites();
    std::cerr << "velmora_sim_board: the target " << why << " after " << SimulatedUs() / 1000 << " ms of its time\n";
    running_ = false;
}

std::uint64_t IspTargetMcu::SimulatedUs() const
{
    return !running_ ? 0 : mcu_->CyclesSinceReset() * 1000000 / clockHz_;
}

void IspTargetMcu::RunTo(std::uint64_t targetUs)
{
    const std::uint64_t now = SimulatedUs();
    if (!running_ || targetUs <= now)
        return;
    const bool runs = mcu_->Run((targetUs - now) * clockHz_ / 1000000 + 1);
    // Its UART is wired to nothing on this board.
    mcu_->Transmitted().clear();
    if (!runs)
        Stop("has stopped (it crashed, or sleeps with interrupts off)");
    else if (mcu_->Halted())
        Stop("has ended its program (a jump to itself with interrupts off)");
}

bool IspTargetMcu::RunSlice()
{
    if (!running_)
        return true;
    const std::uint64_t realUs = MicrosecondsSince(started_);
    std::uint64_t targetUs = realUs + kAheadUs;
    const std::uint64_t simulatedUs = SimulatedUs();
    if (targetUs > simulatedUs + kBehindLimitUs) {
        started_ += std::chrono::microseconds(targetUs - simulatedUs - kBehindLimitUs);
        targetUs = simulatedUs + kBehindLimitUs;
    }
    RunTo(std::min(targetUs, simulatedUs + kSliceUs));
    return !running_ || SimulatedUs() + kAheadUs >= targetUs;
}

void IspTargetMcu::CatchUp()
{
    if (running_)
        RunTo(MicrosecondsSince(started_));
}

void IspTargetMcu::HoldInReset(bool held)
{
    if (held) {
        // 11.2 Reset Sources, External Reset: a low level on RESET resets
        // the MCU; 28.8.2 step 1: a programmer pulls it low to begin. The
        // program had the time up to now (what a busy machine left undone
        // of it is run first).
        if (running_ && chip_.ResetPinResets()) {
            CatchUp();
            if (running_)
                Stop("is held in reset by the programmer");
        }
        held_ = true;
        spi_.HoldInReset(true);
        return;
    }
    // 28.8.2 step 7: RESET set high commences normal operation; the fuses
    // latch first (28.2.1), and 11.1 Resetting the AVR: the program starts
    // from the reset vector.
    spi_.HoldInReset(false);
    if (held_ && !running_)
        Start(false);
    held_ = false;
}

std::array<std::uint8_t, 4> IspTargetMcu::Transfer(const std::array<std::uint8_t, 4>& mosi)
{
    return spi_.Transfer(mosi);
}

void IspTargetMcu::CollectWrites()
{
    if (!running_)
        return;
    Atmega328p::State& memories = chip_.Memories();
    std::vector<std::uint8_t> flash = mcu_->Flash();
    std::vector<std::uint8_t> eeprom = mcu_->Eeprom();
    if (flash == memories.flash && eeprom == memories.eeprom)
        return;
    memories.flash = std::move(flash);
    memories.eeprom = std::move(eeprom);
    changed_ = true;
}

bool IspTargetMcu::TakeChanged()
{
    CollectWrites();
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

}  // namespace velmora::board
