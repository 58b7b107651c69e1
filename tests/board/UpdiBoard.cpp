#include "tests/board/UpdiBoard.h"

#include <chrono>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/board/BoardTerminal.h"
#include "tests/board/UpdiChip.h"
#include "tests/board/UpdiLink.h"

namespace velmora::board {

namespace {

// The chip answers as soon as a byte is in, so the board only waits for the
// tool. While nobody holds the terminal open a poll returns at once; the
// board then looks every few milliseconds.
constexpr int kInputWaitMilliseconds = 50;
constexpr auto kClosedPoll = std::chrono::milliseconds(2);

void Report(UpdiChip& chip)
{
    for (const std::string& event : chip.TakeEvents())
        std::cerr << "velmora_sim_board: " << event << "\n";
}

}  // namespace

void RunUpdiBoard(BoardTerminal& terminal, UpdiChip& chip, const std::filesystem::path& folder,
                  const std::atomic<bool>& stop)
{
    UpdiLink link(chip);
    const pid_t parent = getppid();
    bool open = false;
    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> sending;
    while (!stop && getppid() == parent) {
        received.clear();
        (void)terminal.Receive(received);
        const bool nowOpen = terminal.SlaveOpen();
        if (open && !nowOpen) {
            chip.Memories().Save(folder);
            std::cerr << "velmora_sim_board: the terminal was closed, memories saved\n";
        }
        open = nowOpen;
        for (const std::uint8_t byte : received) {
            sending.push_back(byte);  // the wire's echo
            link.Receive(byte, sending);
        }
        Report(chip);
        terminal.Send(sending);
        if (!sending.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the tool reads slower than it writes
        else if (open)
            terminal.WaitForInput(kInputWaitMilliseconds);
        else
            std::this_thread::sleep_for(kClosedPoll);
    }
    chip.Memories().Save(folder);
}

}  // namespace velmora::board
