#pragma once

#include <atomic>
#include <filesystem>

#include "tests/board/ArduinoIsp.h"
#include "tests/board/Atmega328p.h"
#include "tests/board/BoardTerminal.h"
#include "tests/board/ChipFiles.h"
#include "tests/board/IspTargetMcu.h"
#include "tests/board/SerialProgramming.h"

namespace velmora::board {

// velmora_sim_board --isp: an Arduino running ArduinoISP on the terminal,
// wired to an ATmega328P, which runs the program in its Flash while the
// programmer does not hold it in reset (IspTargetMcu). The chip is kept in
// the board's folder (ChipFiles) whenever a session ends or it leaves
// programming mode, and when the board stops.
class IspBoard {
public:
    // fresh: a factory-fresh chip instead of the one kept in `folder`.
    IspBoard(std::filesystem::path folder, bool fresh);

    // Serves the terminal until `stop` is set or the process that started
    // the board ends.
    void Run(BoardTerminal& terminal, const std::atomic<bool>& stop);

private:
    void SaveIfChanged();

    ChipFiles files_;
    Atmega328p chip_;
    SerialProgramming spi_;
    IspTargetMcu target_;
    ArduinoIsp programmer_;
    bool unsaved_ = false;
};

}  // namespace velmora::board
