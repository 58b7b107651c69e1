#include "tests/board/LoaderBoard.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <thread>
#include <vector>
#include <unistd.h>

#include "tests/board/BoardMcu.h"
#include "tests/board/BoardTerminal.h"

namespace velmora::board {

namespace {

using Clock = std::chrono::steady_clock;

// The slice the MCU runs between two looks at the terminal: 1 ms of the
// board's time, well below a byte's time on the line at 115200 Bd.
constexpr std::uint64_t kSliceCycles = 16000;
// After a reset the loader blinks its LED for about 0.4 s before it listens.
// avrdude sends its first sync 0.55 s after the open and drains the answers
// for 0.25 s only, so on a busy machine, where the simulation falls behind
// the clock, a late answer puts the whole session out of step. So the board
// runs each reset through that start at full speed, as soon as the previous
// session has ended, and parks the MCU in the loader, listening.
constexpr std::uint64_t kWarmUpMicroseconds = 400000;
// A parked MCU runs again when the tool's next bytes arrive, and is parked
// again once it has had this much of its own time with nothing new from the
// tool and nothing left to send. So a tool that a busy machine holds back
// between two commands never runs the loader into its watchdog timeout,
// while the loader's own short timeouts (16 ms after the last command) still
// run out as on a real board.
constexpr std::uint64_t kRunAfterInputMicroseconds = 100000;
// Ahead of the clock by more than kAheadSlack, the board sleeps; behind it by
// more than kBehindLimit (the machine is busy), it forgives the lag instead
// of racing to catch up, so the loader's timeouts never shrink below real time.
constexpr auto kAheadSlack = std::chrono::microseconds(500);
constexpr auto kBehindLimit = std::chrono::milliseconds(20);
constexpr auto kIdlePoll = std::chrono::milliseconds(1);

}  // namespace

void RunLoaderBoard(BoardTerminal& terminal, BoardMcu& mcu, const std::atomic<bool>& stop)
{
    enum class Mcu { WarmingUp, Parked, Running, Crashed };
    const pid_t parent = getppid();
    Mcu state = Mcu::WarmingUp;
    bool open = false;
    bool heardTool = false;  // bytes arrived since the reset
    std::uint64_t lastInput = 0;
    Clock::time_point paceStart;
    std::uint64_t paceBase = 0;
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> sending;

    auto reset = [&](const char* why) {
        std::cerr << "velmora_sim_board: reset, " << why << "\n";
        mcu.Reset();
        sending.clear();
        heardTool = false;
        state = Mcu::WarmingUp;
    };

    while (!stop && getppid() == parent) {
        received.clear();
        const bool flushed = terminal.Receive(received);
        const bool nowOpen = terminal.SlaveOpen();
        if (!nowOpen && open) {
            // The session ended: what the loader wrote is kept, and the next
            // open finds a freshly reset board.
            mcu.Save();
            reset("the terminal was closed");
        } else if (nowOpen && open && flushed && heardTool) {
            // A close and a new open, both between two looks at the terminal.
            reset("the terminal was opened again");
        }
        open = nowOpen;
        if (!open)
            received.clear();
        if (!received.empty()) {
            heardTool = true;
            mcu.Receive(received);
            lastInput = mcu.MicrosecondsSinceReset();
            if (state == Mcu::Parked) {
                state = Mcu::Running;
                paceStart = Clock::now();
                paceBase = lastInput;
            }
        }

        if (state == Mcu::Running && sending.empty() && !mcu.InputPending() &&
            mcu.MicrosecondsSinceReset() - lastInput > kRunAfterInputMicroseconds)
            state = Mcu::Parked;
        if (state == Mcu::WarmingUp && mcu.MicrosecondsSinceReset() >= kWarmUpMicroseconds) {
            // Bytes that came during the start are answered before it parks.
            state = Mcu::Running;
            paceStart = Clock::now();
            paceBase = lastInput = mcu.MicrosecondsSinceReset();
        }
        if (state == Mcu::Parked || state == Mcu::Crashed) {
            terminal.Send(sending);
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }

        if (!mcu.Run(kSliceCycles)) {
            std::cerr << "velmora_sim_board: the MCU crashed; it waits for the next reset\n";
            state = Mcu::Crashed;
        }
        auto& transmitted = mcu.Transmitted();
        sending.insert(sending.end(), transmitted.begin(), transmitted.end());
        transmitted.clear();
        terminal.Send(sending);

        if (state != Mcu::Running)
            continue;
        const auto simulated = std::chrono::microseconds(mcu.MicrosecondsSinceReset() - paceBase);
        const auto real = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - paceStart);
        if (simulated > real + kAheadSlack)
            std::this_thread::sleep_for(simulated - real);
        else if (real > simulated + kBehindLimit)
            paceStart += real - simulated - kBehindLimit;
    }
    mcu.Save();
}

}  // namespace velmora::board
