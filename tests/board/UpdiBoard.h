#pragma once

#include <atomic>
#include <filesystem>

namespace velmora::board {

class BoardTerminal;
class UpdiChip;

// The board as a USB-serial adapter wired for UPDI (the adapter's TX joined
// to its RX through a resistor, the RX on the chip's UPDI pin): every byte
// the tool sends comes back to it as an echo, followed by what the chip
// answers. The chip's memories are saved to `folder` when the tool closes
// the terminal and when the board stops. Runs until `stop` is set or the
// process that started the board ends.
void RunUpdiBoard(BoardTerminal& terminal, UpdiChip& chip, const std::filesystem::path& folder,
                  const std::atomic<bool>& stop);

}  // namespace velmora::board
