#include "fuses/BrickGuard.h"

#include <cstdio>
#include <string_view>

#include "fuses/BitNames.h"

namespace velmora {

namespace {

[[nodiscard]] std::string Hex(std::uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

[[nodiscard]] bool IsClockBit(std::string_view name)
{
    return name.starts_with("CKSEL") || name.starts_with("SUT") || name == "CKDIV8";
}

// What programming (0) or unprogramming (1) a named bit costs; empty when
// that change is harmless.
[[nodiscard]] std::string Consequence(bool lockByte, std::string_view name, bool programmed)
{
    if (lockByte && name.starts_with("BLB"))
        return programmed ? "the program's and the boot loader's access to the Flash sections is restricted until "
                            "a chip erase"
                          : "";
    if (lockByte)
        return programmed ? "memories can no longer be read or written until a chip erase" : "";
    if (name == "RSTDISBL")
        return programmed ? "the reset pin becomes an I/O pin and serial programming ends; only high-voltage "
                            "programming recovers the chip"
                          : "";
    if (name == "SPIEN")
        return programmed ? "" : "serial programming is disabled; only high-voltage programming recovers the chip";
    if (name == "DWEN")
        return programmed ? "debugWIRE takes the reset pin; serial programming ends until debugWIRE is switched off"
                          : "";
    if (IsClockBit(name))
        return "the clock setting changes; the chip will answer again only with that clock source on the board";
    return "";
}

}  // namespace

std::vector<std::string> RiskyBitChanges(ByteMemory memory, std::uint8_t before, std::uint8_t after)
{
    std::vector<std::string> lines;
    if (memory < 0 || memory >= kByteMemoryCount)
        return lines;
    const BitRow row = RowForMemory(memory);
    const bool lockByte = row == kLockRow;
    const BitNameRow& names = PartBitNames[static_cast<std::size_t>(row)];
    for (int bit = 7; bit >= 0; --bit) {
        const unsigned mask = 1u << bit;
        if (((before ^ after) & mask) == 0)
            continue;
        const std::uint8_t nameIndex = names[static_cast<std::size_t>(bit)];
        if (nameIndex == 0 || nameIndex >= BitNameTable.size())
            continue;
        const std::string_view name = BitNameTable[nameIndex].name;
        const bool programmed = (after & mask) == 0;
        const std::string why = Consequence(lockByte, name, programmed);
        if (why.empty())
            continue;
        lines.push_back(std::string(name) + (programmed ? " programmed: " : " unprogrammed: ") + why + ".");
    }
    return lines;
}

std::string BrickWarningText(const std::array<std::uint8_t, kByteMemoryCount>& before,
                             const std::array<std::uint8_t, kByteMemoryCount>& after)
{
    std::string body;
    for (int m = 0; m < kByteMemoryCount; ++m) {
        const auto i = static_cast<std::size_t>(m);
        if (before[i] == after[i])
            continue;
        const std::vector<std::string> lines = RiskyBitChanges(static_cast<ByteMemory>(m), before[i], after[i]);
        if (lines.empty())
            continue;
        body += "\n" + std::string(kByteMemoryNames[i]) + " " + Hex(before[i]) + " -> " + Hex(after[i]) + ":\n";
        for (const std::string& line : lines)
            body += "  " + line + "\n";
    }
    if (body.empty())
        return {};
    return "Warning! This write can lock you out of the chip.\n" + body +
           "\nGo on and write these bytes anyway?";
}

}  // namespace velmora
