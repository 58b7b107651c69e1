#include "tests/board/FlagWait.h"

#include <utility>

namespace velmora::board {

namespace {

// Instruction words as the AVR Instruction Set Manual encodes them.
constexpr std::uint16_t kIoBase = 0x20;  // I/O port 0 in the data space

std::optional<std::uint16_t> WordAt(std::span<const std::uint8_t> flash, std::uint32_t pc)
{
    if (pc + 1 >= flash.size())
        return std::nullopt;
    return static_cast<std::uint16_t>(flash[pc] | flash[pc + 1] << 8);
}

// RJMP k (1100 kkkk kkkk kkkk) at `pc` that lands on `target`.
bool JumpsBackTo(std::span<const std::uint8_t> flash, std::uint32_t pc, std::uint32_t target)
{
    const auto word = WordAt(flash, pc);
    if (!word || (*word & 0xF000) != 0xC000)
        return false;
    const int offset = (*word & 0x0800) != 0 ? static_cast<int>(*word & 0x0FFF) - 0x1000 : (*word & 0x0FFF);
    return static_cast<std::int64_t>(pc) + 2 + 2 * static_cast<std::int64_t>(offset) == target;
}

// SBRS/SBRC Rr, b (1111 11sr rrrr 0bbb) testing register `reg`.
std::optional<FlagWait> BitTest(std::span<const std::uint8_t> flash, std::uint32_t pc, unsigned reg)
{
    const auto word = WordAt(flash, pc);
    if (!word || (*word & 0xFC08) != 0xFC00 || ((*word >> 4) & 0x1F) != reg)
        return std::nullopt;
    FlagWait wait;
    wait.bit = static_cast<std::uint8_t>(*word & 0x07);
    wait.leavesWhenSet = (*word & 0x0200) != 0;
    return wait;
}

// The two 5-bit register fields of a two-register instruction (cp, cpc,
// sub, sbc: oooo oord dddd rrrr) when its opcode bits match.
std::optional<std::pair<unsigned, unsigned>> TwoRegisters(std::span<const std::uint8_t> flash, std::uint32_t pc,
                                                          std::uint16_t opcode)
{
    const auto word = WordAt(flash, pc);
    if (!word || (*word & 0xFC00) != opcode)
        return std::nullopt;
    return std::pair{static_cast<unsigned>((*word >> 4) & 0x1F),
                     static_cast<unsigned>(((*word >> 5) & 0x10) | (*word & 0x0F))};
}

// LDI Rd, K (1110 KKKK dddd KKKK): Rd is r16..r31.
std::optional<std::pair<unsigned, std::uint8_t>> LoadImmediate(std::span<const std::uint8_t> flash, std::uint32_t pc)
{
    const auto word = WordAt(flash, pc);
    if (!word || (*word & 0xF000) != 0xE000)
        return std::nullopt;
    return std::pair{16 + ((*word >> 4) & 0x0Fu), static_cast<std::uint8_t>(((*word >> 4) & 0xF0) | (*word & 0x0F))};
}

constexpr std::uint16_t kCp = 0x1400;
constexpr std::uint16_t kCpc = 0x0400;
constexpr std::uint16_t kSub = 0x1800;
constexpr std::uint16_t kSbc = 0x0800;

}  // namespace

std::optional<FlagWait> FlagWaitAt(std::span<const std::uint8_t> flash, std::uint32_t pc)
{
    const auto first = WordAt(flash, pc);
    if (!first)
        return std::nullopt;

    // SBIS/SBIC P, b (1001 1011 PPPP Pbbb / 1001 1001 PPPP Pbbb), RJMP back.
    if ((*first & 0xFD00) == 0x9900) {
        if (!JumpsBackTo(flash, pc + 2, pc))
            return std::nullopt;
        FlagWait wait;
        wait.address = static_cast<std::uint16_t>(kIoBase + ((*first >> 3) & 0x1F));
        wait.bit = static_cast<std::uint8_t>(*first & 0x07);
        wait.leavesWhenSet = (*first & 0x0200) != 0;
        wait.cyclesPerPass = 3;
        return wait;
    }

    // LDS Rd, k (1001 000d dddd 0000, then k), a bit test of Rd, RJMP back.
    if ((*first & 0xFE0F) == 0x9000) {
        const auto address = WordAt(flash, pc + 2);
        auto wait = address ? BitTest(flash, pc + 4, (*first >> 4) & 0x1F) : std::nullopt;
        if (!wait || !JumpsBackTo(flash, pc + 6, pc))
            return std::nullopt;
        wait->address = *address;
        wait->cyclesPerPass = 5;
        wait->loadsInto = static_cast<std::uint8_t>((*first >> 4) & 0x1F);
        return wait;
    }

    // IN Rd, P (1011 0PPd dddd PPPP), a bit test of Rd, RJMP back.
    if ((*first & 0xF800) == 0xB000) {
        auto wait = BitTest(flash, pc + 2, (*first >> 4) & 0x1F);
        if (!wait || !JumpsBackTo(flash, pc + 4, pc))
            return std::nullopt;
        wait->address = static_cast<std::uint16_t>(kIoBase + (((*first >> 5) & 0x30) | (*first & 0x0F)));
        wait->cyclesPerPass = 4;
        wait->loadsInto = static_cast<std::uint8_t>((*first >> 4) & 0x1F);
        return wait;
    }
    return std::nullopt;
}

std::optional<CountingWait> CountingWaitAt(std::span<const std::uint8_t> flash, std::uint32_t pc)
{
    // lds Rd, ADDR; sbrc/sbrs Rd, BIT; rjmp forward (out of the loop)
    const auto first = WordAt(flash, pc);
    const auto address = WordAt(flash, pc + 2);
    if (!first || !address || (*first & 0xFE0F) != 0x9000)
        return std::nullopt;
    const unsigned flagRegister = (*first >> 4) & 0x1F;
    auto test = BitTest(flash, pc + 4, flagRegister);
    const auto out = WordAt(flash, pc + 6);
    if (!test || !out || (*out & 0xF800) != 0xC000)  // rjmp with a forward offset
        return std::nullopt;
    CountingWait wait;
    wait.flag = *test;
    wait.flag.address = *address;
    // The rjmp out is skipped while the bit keeps the loop going.
    wait.flag.leavesWhenSet = !test->leavesWhenSet;
    wait.flag.loadsInto = static_cast<std::uint8_t>(flagRegister);
    wait.flag.cyclesPerPass = 18;

    // ldi Rt, 0xFF; sub C0, Rt; sbc C1, Rt; sbc C2, Rt; sbc C3, Rt
    const auto all = LoadImmediate(flash, pc + 8);
    if (!all || all->second != 0xFF)
        return std::nullopt;
    const unsigned scratch = all->first;
    wait.scratch = static_cast<std::uint8_t>(scratch);
    for (unsigned i = 0; i < 4; ++i) {
        const auto step = TwoRegisters(flash, pc + 10 + 2 * i, i == 0 ? kSub : kSbc);
        if (!step || step->second != scratch)
            return std::nullopt;
        wait.count[i] = static_cast<std::uint8_t>(step->first);
    }
    // ldi Rt, L0; cp C0, Rt; ldi Rt, L1; cpc C1, Rt; ldi Rt, L2; cpc C2, Rt
    for (unsigned i = 0; i < 3; ++i) {
        const auto limit = LoadImmediate(flash, pc + 18 + 4 * i);
        const auto compare = TwoRegisters(flash, pc + 20 + 4 * i, i == 0 ? kCp : kCpc);
        if (!limit || limit->first != scratch || !compare || compare->first != wait.count[i] ||
            compare->second != scratch)
            return std::nullopt;
        wait.limitLow[i] = limit->second;
    }
    // cpc C3, Rz; brcs back to the lds (1111 00kk kkkk k000)
    const auto high = TwoRegisters(flash, pc + 30, kCpc);
    const auto back = WordAt(flash, pc + 32);
    if (!high || high->first != wait.count[3] || !back || (*back & 0xFC07) != 0xF000)
        return std::nullopt;
    const int offset = (*back & 0x0200) != 0 ? static_cast<int>((*back >> 3) & 0x7F) - 0x80 : ((*back >> 3) & 0x7F);
    if (static_cast<std::int64_t>(pc) + 34 + 2 * static_cast<std::int64_t>(offset) != pc)
        return std::nullopt;
    wait.limitHigh = static_cast<std::uint8_t>(high->second);
    // The count's registers, the scratch, the flag's and the limit's are
    // distinct, or a pass would not be the counting it looks like.
    const unsigned registers[] = {flagRegister, scratch, wait.count[0], wait.count[1], wait.count[2], wait.count[3]};
    for (unsigned i = 0; i < 6; ++i) {
        if (wait.limitHigh == registers[i])
            return std::nullopt;
        for (unsigned j = i + 1; j < 6; ++j)
            if (registers[i] == registers[j] && !(i == 0 && j == 1))
                return std::nullopt;
    }
    return wait;
}

std::optional<DelayLoop> DelayLoopAt(std::span<const std::uint8_t> flash, std::uint32_t pc)
{
    // SUBI Rd, K (0101 KKKK dddd KKKK) and SBCI (0100 ...), Rd r16..r31.
    auto immediate = [&flash](std::uint32_t at, std::uint16_t opcode, std::uint8_t value) -> std::optional<unsigned> {
        const auto word = WordAt(flash, at);
        if (!word || (*word & 0xF000) != opcode || (((*word >> 4) & 0xF0) | (*word & 0x0F)) != value)
            return std::nullopt;
        return 16 + ((*word >> 4) & 0x0Fu);
    };
    const auto low = immediate(pc, 0x5000, 1);
    if (!low)
        return std::nullopt;
    DelayLoop loop;
    loop.count[0] = static_cast<std::uint8_t>(*low);
    loop.bytes = 1;
    std::uint32_t at = pc + 2;
    while (loop.bytes < 4) {
        const auto next = immediate(at, 0x4000, 0);
        if (!next)
            break;
        for (std::uint8_t i = 0; i < loop.bytes; ++i)
            if (loop.count[i] == *next)
                return std::nullopt;
        loop.count[loop.bytes++] = static_cast<std::uint8_t>(*next);
        at += 2;
    }
    // BRNE back to the subi (1111 01kk kkkk k001).
    const auto back = WordAt(flash, at);
    if (loop.bytes < 2 || !back || (*back & 0xFC07) != 0xF401)
        return std::nullopt;
    const int offset = (*back & 0x0200) != 0 ? static_cast<int>((*back >> 3) & 0x7F) - 0x80 : ((*back >> 3) & 0x7F);
    if (static_cast<std::int64_t>(at) + 2 + 2 * static_cast<std::int64_t>(offset) != pc)
        return std::nullopt;
    loop.cyclesPerPass = static_cast<std::uint8_t>(loop.bytes + 2);
    return loop;
}

}  // namespace velmora::board
