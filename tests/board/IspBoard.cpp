#include "tests/board/IspBoard.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velmora::board {

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(1);

Atmega328p::State LoadChip(const ChipFiles& files, bool fresh)
{
    if (fresh)
        files.Forget();
    return files.Load();
}

}  // namespace

IspBoard::IspBoard(std::filesystem::path folder, bool fresh)
    : files_(std::move(folder)),
      chip_(LoadChip(files_, fresh)),
      spi_(chip_, ArduinoIsp::kSckHz),
      target_(chip_, spi_),
      programmer_(target_)
{
    files_.Save(chip_.Memories());
}

void IspBoard::SaveIfChanged()
{
    const bool programmed = spi_.TakeChanged();
    const bool programWrote = target_.TakeChanged();
    unsaved_ = programmed || programWrote || unsaved_;
    if (!unsaved_)
        return;
    files_.Save(chip_.Memories());
    unsaved_ = false;
}

void IspBoard::Run(BoardTerminal& terminal, const std::atomic<bool>& stop)
{
    const pid_t parent = getppid();
    bool open = false;
    bool heardTool = false;  // bytes arrived in this session
    bool speedReported = false;
    std::string deafnessReported;
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> sending;

    while (!stop && getppid() == parent) {
        received.clear();
        const bool flushed = terminal.Receive(received);
        const bool nowOpen = terminal.SlaveOpen();
        // A close, or a close and a new open between two looks (the new
        // open's flush notice): the session is over.
        if ((open && !nowOpen) || (open && nowOpen && flushed && heardTool)) {
            programmer_.DropPartialCommand();
            sending.clear();
            SaveIfChanged();
            heardTool = false;
            speedReported = false;
        }
        open = nowOpen;
        if (!open)
            received.clear();

        if (!received.empty()) {
            heardTool = true;
            // The sketch's UART runs at 19200 Bd; at any other rate its bytes
            // are noise to it and nothing useful comes back.
            const unsigned speed = terminal.LineSpeed();
            if (speed != ArduinoIsp::kBaudRate) {
                if (!speedReported)
                    std::cerr << "velmora_sim_board: the tool talks at " << speed
                              << " Bd; the programmer listens at 19200 Bd and hears noise\n";
                speedReported = true;
            } else {
                programmer_.Receive(received, sending);
                if (spi_.Deafness() != deafnessReported) {
                    deafnessReported = spi_.Deafness();
                    if (!deafnessReported.empty())
                        std::cerr << "velmora_sim_board: the chip does not enter programming mode: "
                                  << deafnessReported << "\n";
                }
                if (!programmer_.InProgrammingMode())
                    SaveIfChanged();
            }
        }
        terminal.Send(sending);
        // A program behind the board's clock runs on at once.
        const bool targetWaits = target_.RunSlice();
        if (received.empty() && sending.empty() && targetWaits) {
            if (open)
                terminal.WaitForInput(kIdlePoll);
            else
                std::this_thread::sleep_for(kIdlePoll);
        }
    }
    target_.CatchUp();
    SaveIfChanged();
}

}  // namespace velmora::board
