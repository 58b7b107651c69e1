#include "tests/board/LoaderBoard.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <thread>
#include <vector>
#include <sys/resource.h>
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
// Ahead of the clock by more than kAheadSlack, the board waits for the
// tool's bytes at most that long; behind it by more than kBehindLimit (the
// machine kept the board from running), it forgives the lag instead of
// racing to catch up, so the loader's timeouts never shrink below real time.
constexpr auto kAheadSlack = std::chrono::microseconds(500);
constexpr auto kBehindLimit = std::chrono::milliseconds(20);
constexpr auto kIdlePoll = std::chrono::milliseconds(1);

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

Clock::duration ProcessorTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// What one session cost and how well the board kept pace with the clock,
// for the log: the figures a failure under load is read by.
class SessionFigures {
public:
    void Start(const BoardMcu& mcu)
    {
        *this = SessionFigures();
        processorTime_ = ProcessorTime();
        instructions_ = mcu.InstructionsSimulated();
        skipped_ = mcu.CyclesSkipped();
    }
    void Forgave(Clock::duration lag)
    {
        forgiven_ += lag;
        largestLag_ = std::max(largestLag_, lag);
    }
    void Report(const BoardMcu& mcu) const
    {
        const auto cycles = static_cast<double>(mcu.CyclesSinceReset());
        const auto skipped = static_cast<double>(mcu.CyclesSkipped() - skipped_);
        std::cerr << std::fixed << std::setprecision(3) << "velmora_sim_board: session over: "
                  << static_cast<double>(mcu.MicrosecondsSinceReset()) / 1e6 << " s of the MCU's time in "
                  << Seconds(Clock::now() - start_) << " s, " << Seconds(ProcessorTime() - processorTime_)
                  << " s of processor time; " << (mcu.InstructionsSimulated() - instructions_)
                  << " instructions simulated, " << std::setprecision(1)
                  << (cycles > 0 ? 100.0 * skipped / cycles : 0.0) << " % of the cycles counted through flag waits; "
                  << std::setprecision(3) << "lag forgiven " << Seconds(forgiven_) << " s, the largest "
                  << Seconds(largestLag_) << " s\n";
    }

private:
    Clock::time_point start_ = Clock::now();
    Clock::duration processorTime_{};
    std::uint64_t instructions_ = 0;
    std::uint64_t skipped_ = 0;
    Clock::duration forgiven_{};
    Clock::duration largestLag_{};
};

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
    SessionFigures figures;
    figures.Start(mcu);
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> sending;

    auto reset = [&](const char* why) {
        if (heardTool)
            figures.Report(mcu);
        std::cerr << "velmora_sim_board: reset, " << why << "\n";
        mcu.Reset();
        figures.Start(mcu);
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
            // A closed slave reports a hang-up at once: no input to wait for.
            if (open)
                terminal.WaitForInput(kIdlePoll);
            else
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
        if (simulated > real + kAheadSlack) {
            // The tool's bytes end the wait: the MCU then takes them at its
            // next cycle instead of up to a slice later.
            if (open)
                terminal.WaitForInput(simulated - real);
            else
                std::this_thread::sleep_for(simulated - real);
        } else if (real > simulated + kBehindLimit) {
            figures.Forgave(real - simulated - kBehindLimit);
            paceStart += real - simulated - kBehindLimit;
        }
    }
    mcu.Save();
}

}  // namespace velmora::board
