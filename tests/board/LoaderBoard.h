#pragma once

#include <atomic>

namespace velmora::board {

class BoardMcu;
class BoardTerminal;

// velmora_sim_board --loader: the Uno's MCU running its boot loader on the
// terminal, paced to real time. Every session starts from a freshly reset
// MCU, as the DTR line resets a real board at the open; the reset is done
// when the session before ends, and the loader's start-up (its LED blinks)
// is run at once. Flash and EEPROM are saved whenever a session ends and
// when the board stops. Each session ends with a line in the board's log:
// the MCU's time, the processor time it cost and the lag the board forgave.
// Runs until `stop` is set or the process that started the board ends.
void RunLoaderBoard(BoardTerminal& terminal, BoardMcu& mcu, const std::atomic<bool>& stop);

}  // namespace velmora::board
