#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::board {

// The board's serial line: the master side of a pseudo-terminal whose slave
// the programming tool opens as its port.
//
// A pseudo-terminal has no DTR line, so the board learns of a new session
// from the slave's opens instead. Two signs are watched, both from the
// master side:
// - poll() reports POLLHUP on the master while no process holds the slave
//   open (also before the first open), and stops as soon as one does;
// - in packet mode (TIOCPKT) the master receives a flush notice when the
//   opener discards the line's input (avrdude's open does, with tcflush).
// The first sign alone misses a close and reopen that both fall between two
// polls; the notice stays queued until read, so it is never missed.
class BoardTerminal {
public:
    BoardTerminal();
    ~BoardTerminal();
    BoardTerminal(const BoardTerminal&) = delete;
    BoardTerminal& operator=(const BoardTerminal&) = delete;

    // The slave's path, the port to give the tool.
    [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }

    // True while some process holds the slave open.
    [[nodiscard]] bool SlaveOpen() const;

    // Waits up to `milliseconds` for the tool's next bytes (or a change of
    // the line); returns at once while no process holds the slave open.
    void WaitForInput(int milliseconds) const;

    // Moves what the tool sent into `received`. True when the slave's input
    // was flushed since the last call (a new open).
    [[nodiscard]] bool Receive(std::vector<std::uint8_t>& received);

    // Sends what it can of `pending` to the tool and drops it from the front.
    void Send(std::vector<std::uint8_t>& pending);

    // The baud rate the tool set on its side of the line (a pseudo-terminal
    // keeps the slave's settings, so the master can read them); 0 when it
    // is not one of the usual rates.
    [[nodiscard]] unsigned LineSpeed() const;

    // Returns when the tool's bytes are there or `timeout` has passed; at
    // once while the slave is closed.
    void WaitForInput(std::chrono::microseconds timeout) const;

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace velmora::board
