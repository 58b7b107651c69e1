// velmora_sim_board: a simulated Arduino Uno for the tests that drive the
// real avrdude. An ATmega328P at 16 MHz runs a boot loader from the boot
// section; its UART is a pseudo-terminal, and every session on it starts
// from a freshly reset MCU, as the DTR line resets a real board at the open.
//
//   velmora_sim_board --folder DIR --loader FILE.hex [--fresh] [--mute]
//   velmora_sim_board --folder DIR --updi PART [--fresh]
//   velmora_sim_board --folder DIR --isp [--fresh]
//
// DIR keeps the board's memories (flash.bin, eeprom.bin) between runs;
// --fresh starts from a blank chip with only the loader. --mute makes a board
// whose terminal opens but never answers. --updi makes the board a serial
// UPDI adapter with a modern AVR on it (UpdiBoard.h), --isp an in-system
// programmer with an ATmega328P on its ISP header (IspBoard.h). Once the board is ready
// it writes the terminal's path to DIR/tty. SIGTERM saves the memories and
// ends it.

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
#include <sys/resource.h>
#include <unistd.h>

#include "tests/board/BoardMcu.h"
#include "tests/board/BoardTerminal.h"
#include "tests/board/LoaderBoard.h"
#include "tests/board/UpdiBoard.h"
#include "tests/board/UpdiChip.h"
#include "tests/board/IspBoard.h"

namespace {

namespace fs = std::filesystem;
using velmora::board::BoardMcu;
using velmora::board::BoardTerminal;

std::atomic<bool> stopRequested{false};

void OnStopSignal(int) { stopRequested = true; }

struct Options {
    fs::path folder;
    std::string loader;
    std::string updi;
    bool fresh = false;
    bool mute = false;
    bool isp = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc)
            options.folder = argv[++i];
        else if (arg == "--loader" && i + 1 < argc)
            options.loader = argv[++i];
        else if (arg == "--updi" && i + 1 < argc)
            options.updi = argv[++i];
        else if (arg == "--fresh")
            options.fresh = true;
        else if (arg == "--mute")
            options.mute = true;
        else if (arg == "--isp")
            options.isp = true;
        else
            return false;
    }
    return !options.folder.empty() &&
           (options.mute || options.isp || !options.loader.empty() || !options.updi.empty());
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

constexpr auto kIdlePoll = std::chrono::milliseconds(1);
// The niceness the board asks for, where it may: ahead of the compilers and
// test runs of a busy machine it keeps its pace. With the loaders' flag
// waits counted rather than simulated it needs little processor time.
constexpr int kPriority = -10;

// A terminal that opens but where nothing ever answers: the tool's bytes are
// read and dropped.
void RunMute(BoardTerminal& terminal)
{
    const pid_t parent = getppid();
    std::vector<std::uint8_t> dropped;
    while (!stopRequested && getppid() == parent) {
        (void)terminal.Receive(dropped);
        dropped.clear();
        std::this_thread::sleep_for(kIdlePoll);
    }
}

// The board as a serial UPDI adapter with the part's chip on it.
int RunUpdi(const Options& options)
{
    using namespace velmora::board;
    const UpdiPart* part = FindUpdiPart(options.updi);
    if (part == nullptr) {
        std::cerr << "velmora_sim_board: no UPDI part " << options.updi << "; the board has " << UpdiPartIds()
                  << "\n";
        return 2;
    }
    if (options.fresh)
        UpdiMemories::Forget(options.folder);
    UpdiChip chip(UpdiMemories::Load(*part, options.folder));
    chip.Memories().Save(options.folder);
    BoardTerminal terminal;
    WritePortFile(options.folder, terminal.SlavePath());
    std::cerr << "velmora_sim_board: " << part->name << " on a serial UPDI adapter"
              << (chip.UpdiPinListens() ? "" : "; its UPDI pin is a GPIO or the reset line, the UPDI is deaf")
              << "\n";
    RunUpdiBoard(terminal, chip, options.folder, stopRequested);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << "usage: velmora_sim_board --folder DIR --loader FILE.hex [--fresh] [--mute]\n"
                     "       velmora_sim_board --folder DIR --updi PART [--fresh]\n"
                     "       velmora_sim_board --folder DIR --isp [--fresh]\n";
        return 2;
    }
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // avrdude gives the loader's first answers a quarter of a second only;
    // ahead of a busy machine's compilers and test runs the board keeps its
    // pace. Where the board may not raise its priority it runs as it is.
    if (setpriority(PRIO_PROCESS, 0, kPriority) != 0)
        std::cerr << "velmora_sim_board: runs at normal priority\n";

    try {
        fs::create_directories(options.folder);
        if (!options.updi.empty())
            return RunUpdi(options);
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
        if (options.isp) {
            velmora::board::IspBoard board(options.folder, options.fresh);
            WritePortFile(options.folder, terminal.SlavePath());
            board.Run(terminal, stopRequested);
            return 0;
        }
        BoardMcu mcu(options.loader, flash, eeprom);
        mcu.Save();
        WritePortFile(options.folder, terminal.SlavePath());
        velmora::board::RunLoaderBoard(terminal, mcu, stopRequested);
    } catch (const std::exception& error) {
        std::cerr << "velmora_sim_board: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
