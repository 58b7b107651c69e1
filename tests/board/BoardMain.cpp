// velmora_sim_board: a simulated Arduino Uno for the tests that drive the
// real avrdude. An ATmega328P at 16 MHz runs a boot loader from the boot
// section; its UART is a pseudo-terminal, reset every time the terminal is
// opened as the DTR line resets a real board.
//
//   velmora_sim_board --folder DIR --loader FILE.hex [--fresh] [--mute]
//
// DIR keeps the board's memories (flash.bin, eeprom.bin) between runs;
// --fresh starts from a blank chip with only the loader. --mute makes a board
// whose terminal opens but never answers. Once the board is ready it writes
// the terminal's path to DIR/tty. SIGTERM saves the memories and ends it.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

#include "tests/board/BoardMcu.h"
#include "tests/board/BoardTerminal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velmora::board::BoardMcu;
using velmora::board::BoardTerminal;

std::atomic<bool> stopRequested{false};

void OnStopSignal(int) { stopRequested = true; }

struct Options {
    fs::path folder;
    std::string loader;
    bool fresh = false;
    bool mute = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc)
            options.folder = argv[++i];
        else if (arg == "--loader" && i + 1 < argc)
            options.loader = argv[++i];
        else if (arg == "--fresh")
            options.fresh = true;
        else if (arg == "--mute")
            options.mute = true;
        else
            return false;
    }
    return !options.folder.empty() && (options.mute || !options.loader.empty());
}

void WritePortFile(const fs::path& folder, const std::string& port)
{
    const fs::path temporary = folder / "tty.new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
    }
    fs::rename(temporary, folder / "tty");
}

// The slice the MCU runs between two looks at the terminal: 1 ms of the
// board's time, well below a byte's time on the line at 115200 Bd.
constexpr std::uint64_t kSliceCycles = 16000;
// The board runs this far ahead of the clock. After a reset the loader
// blinks its LED for about 0.4 s before it listens; avrdude sends its first
// sync 0.3 s after the open and drains the answers for 0.25 s, so an answer
// later than that puts the whole session out of step. Running ahead gets
// the loader listening before the first sync even when a busy machine slows
// the board down, and still leaves Optiboot's 1 s watchdog well clear of
// avrdude's first byte.
constexpr auto kLead = std::chrono::milliseconds(200);
// Ahead of the lead by more than kAheadSlack, the board sleeps; behind it by
// more than kBehindLimit (the machine is busy), it forgives the lag instead
// of racing to catch up, so the loader's timeouts never shrink below real time.
constexpr auto kAheadSlack = std::chrono::microseconds(500);
constexpr auto kBehindLimit = std::chrono::milliseconds(20);
constexpr auto kIdlePoll = std::chrono::milliseconds(1);

// A terminal that opens but where nothing ever answers: the tool's bytes are
// read and dropped.
void RunMute(BoardTerminal& terminal)
{
    std::vector<std::uint8_t> dropped;
    while (!stopRequested) {
        (void)terminal.Receive(dropped);
        dropped.clear();
        std::this_thread::sleep_for(kIdlePoll);
        if (getppid() == 1)
            return;
    }
}

void RunBoard(BoardTerminal& terminal, BoardMcu& mcu)
{
    const pid_t parent = getppid();
    bool open = false;
    bool running = false;
    Clock::time_point start;
    bool leadReached = false;
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> sending;

    while (!stopRequested && getppid() == parent) {
        received.clear();
        const bool flushed = terminal.Receive(received);
        const bool nowOpen = terminal.SlaveOpen();
        if (nowOpen && (!open || flushed)) {
            // A new session: reset, as DTR would on a real board.
            std::cerr << "velmora_sim_board: reset, the terminal was " << (open ? "flushed" : "opened") << "\n";
            mcu.Reset();
            received.clear();
            sending.clear();
            running = true;
            start = Clock::now();
            leadReached = false;
        } else if (!nowOpen && open) {
            // The session ended: what the loader wrote is kept.
            mcu.Save();
            running = false;
        }
        open = nowOpen;

        if (!running) {
            std::this_thread::sleep_for(kIdlePoll);
            continue;
        }
        if (!received.empty())
            mcu.Receive(received);
        if (!mcu.Run(kSliceCycles)) {
            std::cerr << "velmora_sim_board: the MCU crashed; it waits for the next reset\n";
            running = false;
        }
        auto& transmitted = mcu.Transmitted();
        sending.insert(sending.end(), transmitted.begin(), transmitted.end());
        transmitted.clear();
        terminal.Send(sending);

        // Pacing: the board's time against the clock's since the reset.
        const auto simulated = std::chrono::microseconds(mcu.MicrosecondsSinceReset());
        const auto target = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) + kLead;
        if (simulated >= target)
            leadReached = true;
        if (simulated > target + kAheadSlack)
            std::this_thread::sleep_for(simulated - target);
        else if (leadReached && target > simulated + kBehindLimit)
            start += target - simulated - kBehindLimit;
    }
    if (open || running)
        mcu.Save();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: velmora_sim_board --folder DIR --loader FILE.hex [--fresh] [--mute]\n";
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        fs::create_directories(options.folder);
        const fs::path flash = options.folder / "flash.bin";
        const fs::path eeprom = options.folder / "eeprom.bin";
        if (options.fresh) {
            fs::remove(flash);
            fs::remove(eeprom);
        }
        BoardTerminal terminal;
        if (options.mute) {
            WritePortFile(options.folder, terminal.SlavePath());
            RunMute(terminal);
            return 0;
        }
        BoardMcu mcu(options.loader, flash, eeprom);
        mcu.Save();
        WritePortFile(options.folder, terminal.SlavePath());
        RunBoard(terminal, mcu);
    } catch (const std::exception& error) {
        std::cerr << "velmora_sim_board: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
