#pragma once

#include <cstdint>
#include <vector>

namespace velmora::board {

class UpdiChip;

// The UPDI's side of its one-wire link, byte by byte, as the UPDI chapter
// of the family's data sheet describes it (Principle of Operation, UPDI
// Instruction Set, Register Description).
//
// - The UPDI starts disabled. A low level on its pin enables it: through a
//   serial adapter that is the first byte the tool sends (avrdude sends a
//   0x00 when it opens the port), and it is taken for nothing else.
// - Every instruction starts with a SYNCH (0x55). A BREAK resets the UPDI
//   to its idle state, also out of the error state a bad SYNCH or an unknown
//   instruction leaves it in. avrdude sends a BREAK as a 0x00 byte at 300
//   baud; a pseudo-terminal carries bytes without their timing, so a 0x00
//   where a SYNCH is due is taken for a BREAK. (A 0x00 in the middle of an
//   instruction is data, as it would be at the right baud rate.)
// - Instructions: LDS/STS (1-3 address bytes, 1 or 2 data bytes), LD/ST
//   through the pointer (*ptr, *ptr++, or the pointer itself), LDCS/STCS
//   (control/status space), REPEAT (the next LD or ST runs count+1 times),
//   KEY (8 bytes, least significant first) and the SIB request. ST and STS
//   acknowledge with 0x40 when the store gained bus access (never on a
//   locked chip), unless CTRLA.RSD switches the acknowledgements off.
// - CTRLB.UPDIDIS disables the UPDI again.
class UpdiLink {
public:
    explicit UpdiLink(UpdiChip& chip);

    // One byte on the UPDI pin; what the UPDI sends back is appended to
    // `answer`.
    void Receive(std::uint8_t byte, std::vector<std::uint8_t>& answer);

    [[nodiscard]] bool Enabled() const { return phase_ != Phase::Disabled; }

private:
    enum class Phase { Disabled, Synch, Error, Opcode, Operand, Data };

    void Decode(std::uint8_t opcode, std::vector<std::uint8_t>& answer);
    void OperandComplete(std::vector<std::uint8_t>& answer);
    void DataComplete(std::vector<std::uint8_t>& answer);
    void LoadItems(std::size_t count, std::vector<std::uint8_t>& answer);
    [[nodiscard]] std::uint8_t LoadCs(std::uint8_t address) const;
    void StoreCs(std::uint8_t address, std::uint8_t value);
    void Acknowledge(std::vector<std::uint8_t>& answer) const;
    void Reset(Phase phase);

    UpdiChip& chip_;
    Phase phase_ = Phase::Disabled;
    std::uint8_t opcode_ = 0;
    std::vector<std::uint8_t> operand_;
    std::size_t operandSize_ = 0;
    std::vector<std::uint8_t> data_;
    std::size_t itemSize_ = 0;
    std::size_t itemsLeft_ = 0;
    std::uint32_t storeAddress_ = 0;
    bool storeOk_ = true;
    std::uint32_t pointer_ = 0;
    std::size_t repeat_ = 0;
    std::uint8_t ctrlA_ = 0;
    std::uint8_t ctrlB_ = 0;
};

}  // namespace velmora::board
