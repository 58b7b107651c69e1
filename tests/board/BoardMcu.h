#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

struct avr_t;
struct avr_irq_t;
struct avr_uart_t;

namespace velmora::board {

struct CountingWait;
struct DelayLoop;

// The ATmega328P of the board, simulated by simavr at 16 MHz, with its boot
// loader in the boot section and its UART wired to byte queues. Flash and
// EEPROM live in two files so the board remembers what was written like a
// real chip.
class BoardMcu {
public:
    // loaderHex: the boot loader (Intel HEX); it is placed into the Flash
    // only when the Flash file does not exist yet (a fresh board). The reset
    // address is the loader's first address, as the BOOTRST fuse and the boot
    // section size of the board set it.
    BoardMcu(const std::string& loaderHex, std::filesystem::path flashFile, std::filesystem::path eepromFile);

    // A chip without a boot loader and without files of its own, as the ISP
    // board's target runs it: these memories, started at `resetAddress` (a
    // byte address) at `clockHz`, after a power-up (PORF) or a reset by the
    // RESET pin (EXTRF). Any Flash content runs: the Flash buffer reaches as
    // far as the Z pointer can, so no LPM or SPM of the program leaves it.
    // A sleeping MCU's time passes without waiting for the clock (the caller
    // paces it). Save() does nothing; Flash() and Eeprom() hand the memories
    // back. Restart() starts it again with other memories, reset address or
    // clock (simavr never gives back all of an MCU it made, so a chip that
    // starts often is made once).
    struct BareChip {
        std::vector<std::uint8_t> flash;
        std::vector<std::uint8_t> eeprom;
        std::uint32_t resetAddress = 0;
        std::uint32_t clockHz = 0;
        bool powerOn = false;
    };
    explicit BoardMcu(const BareChip& chip);
    void Restart(const BareChip& chip);
    [[nodiscard]] std::vector<std::uint8_t> Flash() const;
    [[nodiscard]] std::vector<std::uint8_t> Eeprom() const;
    // True when nothing the MCU does can change anything any more: it jumps
    // to itself (rjmp .-2, as avr-libc's exit ends) with interrupts off.
    [[nodiscard]] bool Halted() const;
    ~BoardMcu();
    BoardMcu(const BoardMcu&) = delete;
    BoardMcu& operator=(const BoardMcu&) = delete;

    // An external reset, as the DTR line of a real board gives it: the
    // MCU starts in the boot loader with EXTRF set, its UART queues empty.
    void Reset();

    // Runs the MCU for about `cycles` clock cycles; false when it has crashed
    // (it then waits for the next reset).
    //
    // Where the firmware waits for a flag that only a timed event of the
    // simulation changes (the UART's receive and transmit flags, a timer's
    // flags, the EEPROM's write flag; see FlagWait.h), also while it counts
    // its passes to give up (ATmegaBOOT's wait for a byte), and in avr-libc's
    // delay loops, the passes of its loop up to just before the next event
    // are counted without being simulated, as
    // simavr counts the cycles of a sleeping MCU. Each skipped pass would
    // have done what the one before it did, so the firmware's state at every
    // cycle that follows, and every byte it sends and when, are those of a
    // run instruction by instruction; only the processor time differs. That
    // is where the boot loaders spend nearly all of their time: waiting for
    // the tool's next byte, for the line to take the byte they send, or for
    // the timer of their LED.
    bool Run(std::uint64_t cycles);

    // For the tests that compare the two: every pass simulated (false) or
    // flag waits skipped (true, the default).
    void SetSkippingFlagWaits(bool on) { skipFlagWaits_ = on; }

    // Simulated time since the last reset, in microseconds (of the loader's
    // 16 MHz MCU) and in cycles.
    [[nodiscard]] std::uint64_t MicrosecondsSinceReset() const;
    [[nodiscard]] std::uint64_t CyclesSinceReset() const;

    // The firmware's state, for the tests that compare two runs: the byte
    // address of the next instruction, the status register, and the data
    // space (working registers, I/O registers, SRAM) as the program reads
    // it.
    [[nodiscard]] std::uint32_t ProgramCounter() const;
    [[nodiscard]] std::uint8_t StatusRegister() const;
    [[nodiscard]] std::vector<std::uint8_t> DataSpace() const;

    // What the simulation cost since the MCU was made: the instructions
    // simulated one by one, and the cycles counted through in flag waits.
    [[nodiscard]] std::uint64_t InstructionsSimulated() const { return instructions_; }
    [[nodiscard]] std::uint64_t CyclesSkipped() const { return skipped_; }

    // Bytes for the UART's receiver, and what its transmitter sent.
    void Receive(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t>& Transmitted() { return transmitted_; }
    // The cycle since the reset at which each byte sent since the reset went
    // to the line, for the tests that compare two runs.
    [[nodiscard]] const std::vector<std::uint64_t>& TransmitCycles() const { return transmitCycles_; }
    // True while received bytes wait for room in the UART.
    [[nodiscard]] bool InputPending() const { return !toReceive_.empty(); }

    // Writes Flash and EEPROM to their files (a temporary file each, then a
    // rename, so a board stopped half-way leaves the old files whole).
    void Save() const;

private:
    static void OnTransmit(avr_irq_t* irq, std::uint32_t value, void* param);
    static void OnXon(avr_irq_t* irq, std::uint32_t value, void* param);
    static void OnXoff(avr_irq_t* irq, std::uint32_t value, void* param);
    void Feed();
    // Makes simavr's core, as both kinds of chip need it: quiet but for
    // errors, its own run function and UART 0 with its receive queue kept for
    // the flag waits, and a data space that holds every address a store can
    // name.
    void MakeCore();
    void SkipFlagWait(std::uint64_t end);
    void SkipCountingWait(const CountingWait& wait, std::uint64_t passes);
    void SkipDelayLoop(const DelayLoop& loop, std::uint64_t end);
    // The whole passes of `cyclesPerPass` that fit before the slice's end
    // and the next timed event, none where an interrupt is due.
    [[nodiscard]] std::uint64_t PassesBeforeTheNextEvent(std::uint64_t end, std::uint8_t cyclesPerPass) const;
    // Passes of a wait counted through, not simulated: the cycles they take.
    void CountThrough(std::uint64_t passes, std::uint8_t cyclesPerPass);
    // Runs instructions until the program counter is back where it was.
    void RunOnePass();

    avr_t* avr_ = nullptr;
    void (*runInstruction_)(avr_t*) = nullptr;  // simavr's own run function
    avr_uart_t* uart_ = nullptr;                // UART 0, its receive queue
    std::filesystem::path flashFile_;
    std::filesystem::path eepromFile_;
    std::uint32_t resetAddress_ = 0;
    std::uint64_t resetCycle_ = 0;
    bool uartReady_ = false;
    bool skipFlagWaits_ = true;
    std::uint64_t instructions_ = 0;
    std::uint64_t skipped_ = 0;
    std::deque<std::uint8_t> toReceive_;
    std::vector<std::uint8_t> transmitted_;
    std::vector<std::uint64_t> transmitCycles_;
};

}  // namespace velmora::board
