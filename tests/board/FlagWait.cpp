#include "tests/board/FlagWait.h"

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

}  // namespace velmora::board
