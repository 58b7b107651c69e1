#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace velmora::testing {

// The boot loaders of Debian's arduino-core-avr the board can run.
enum class BootLoader {
    Optiboot,    // an Arduino Uno's, 115200 Bd; no EEPROM access
    AtmegaBoot,  // the older one, 57600 Bd; reads and writes EEPROM
    None,        // a terminal that opens but never answers
    Isp,         // no boot loader: ArduinoISP with an ATmega328P behind it (--isp)
};

[[nodiscard]] std::string BootLoaderPath(BootLoader loader);

// A serial UPDI adapter with a modern AVR on it instead of the Uno
// (velmora_sim_board --updi): the part by avrdude's id, e.g. "t1614".
struct UpdiChipOnBoard {
    std::string part;
};

// One velmora_sim_board process with its own folder and pseudo-terminal. It
// is started and stopped by its pid only; it also ends when the test process
// does, so a failed test leaves nothing behind that could hold a later one.
class SimulatedBoard {
public:
    // fresh: a blank chip with only the boot loader; otherwise the memories
    // the board kept in `folder` from an earlier start.
    SimulatedBoard(std::filesystem::path folder, BootLoader loader, bool fresh = true);
    SimulatedBoard(std::filesystem::path folder, UpdiChipOnBoard chip, bool fresh = true);
    ~SimulatedBoard();
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // The board's serial port, for avrdude's -P.
    [[nodiscard]] const std::string& Port() const { return port_; }
    [[nodiscard]] pid_t Pid() const { return pid_; }

    // Stops the board (its memories are saved) and starts it again on the
    // same folder, as a board unplugged and plugged in. The port changes.
    // fresh: the chip is replaced by a blank one.
    void Restart(bool fresh = false);

    // What the board printed, for failure messages.
    [[nodiscard]] std::string Log() const;

private:
    void Start(bool fresh);
    void Stop();

    std::filesystem::path folder_;
    BootLoader loader_;
    std::string updiPart_;
    pid_t pid_ = -1;
    std::string port_;
};

// Runs /usr/bin/avrdude directly (not through Velmora), in the current folder,
// and returns its exit status; its log goes to `logFile`.
[[nodiscard]] int RunAvrdudeDirectly(const std::string& arguments, const std::string& logFile);

}  // namespace velmora::testing
