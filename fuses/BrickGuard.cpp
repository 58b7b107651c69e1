#include "fuses/BrickGuard.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "fuses/BitNames.h"
#include "fuses/ClockSources.h"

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

// Bits whose built-in name is not the bit the part has there: the guard
// judges them by the part's own bit. The ATtiny2313's high fuse byte is
// DWEN 7, EESAVE 6, SPIEN 5, WDTON 4, BODLEVEL2..0 3..1, RSTDISBL 0
// (ATtiny2313 data sheet, "Fuse High Byte"; avrdude 7.3 avrintel.c,
// cfgtab_attiny2313), while its built-in names are those of the ATtiny24's
// high byte. The ATmega103's fuse byte has SPIEN at bit 5 (avrintel.c
// cfgtab_atmega103, and the read mask of its fuse in avrdude.conf), named
// SUT1 there.
struct OwnBit {
    std::string_view partId;
    ByteMemory memory;
    int bit;
    std::string_view name;
};
constexpr OwnBit kOwnBits[] = {
    {"t2313", kHfuseByte, 0, "RSTDISBL"},
    {"t2313", kHfuseByte, 6, "EESAVE"},
    {"t2313", kHfuseByte, 7, "DWEN"},
    {"m103", kFuseByte, 5, "SPIEN"},
};

[[nodiscard]] std::optional<std::string_view> OwnBitName(std::string_view partId, ByteMemory memory, int bit)
{
    for (const OwnBit& own : kOwnBits) {
        if (own.partId == partId && own.memory == memory && own.bit == bit)
            return own.name;
    }
    return std::nullopt;
}

// What programming (0) or unprogramming (1) a named bit costs; empty when
// that change is harmless. Clock bits are judged here only on a part whose
// clock table is unknown.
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

// The CKSEL bits of a byte by their names: where bit n of the CKSEL value
// lies. Nothing unless exactly CKSEL0 .. CKSEL(width-1) are named.
[[nodiscard]] std::optional<std::array<int, 4>> CkselBits(const BitNameRow& names, int width)
{
    std::array<int, 4> positions{-1, -1, -1, -1};
    int found = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint8_t index = names[static_cast<std::size_t>(bit)];
        if (index == 0 || index >= BitNameTable.size())
            continue;
        const std::string_view name = BitNameTable[index].name;
        if (!name.starts_with("CKSEL") || name.size() != 6)
            continue;
        const int n = name[5] - '0';
        if (n < 0 || n >= width || positions[static_cast<std::size_t>(n)] >= 0)
            return std::nullopt;
        positions[static_cast<std::size_t>(n)] = bit;
        ++found;
    }
    if (found != width)
        return std::nullopt;
    return positions;
}

[[nodiscard]] unsigned CkselValue(std::uint8_t byte, const std::array<int, 4>& positions, int width)
{
    unsigned value = 0;
    for (int n = 0; n < width; ++n)
        value |= ((byte >> positions[static_cast<std::size_t>(n)]) & 1u) << n;
    return value;
}

[[nodiscard]] std::string Binary(unsigned value, int width)
{
    std::string text;
    for (int n = width - 1; n >= 0; --n)
        text += ((value >> n) & 1u) != 0 ? '1' : '0';
    return text;
}

// The line for a CKSEL change on a part whose clock table is known; empty
// when the new source keeps the chip reachable.
[[nodiscard]] std::string CkselLine(const ClockTable& table, unsigned before, unsigned after)
{
    const ClockSource source = table.sources[after];
    if (before == after || SafeToSelect(source))
        return {};
    const std::string change = "CKSEL" + std::to_string(table.width - 1) + "..0 " + Binary(before, table.width) +
                               " -> " + Binary(after, table.width) + ": ";
    if (source == ClockSource::kReserved)
        return change + "a value the data sheet reserves; the chip may not run at all.";
    if (source == ClockSource::kInternal128k)
        return change + "the clock source becomes the internal 128 kHz oscillator; the chip then answers only to "
                        "a programmer whose serial clock stays below a quarter of that (-B in the additional "
                        "parameters), which ArduinoISP and some others cannot give.";
    return change + "the clock source becomes " + std::string(ClockSourceText(source)) +
           "; the chip will answer again only with that on the board.";
}

}  // namespace

std::vector<std::string> RiskyBitChanges(const std::string& partId, ByteMemory memory, std::uint8_t before,
                                         std::uint8_t after)
{
    std::vector<std::string> lines;
    if (memory < 0 || memory >= kByteMemoryCount)
        return lines;
    const BitRow row = RowForMemory(memory);
    const bool lockByte = row == kLockRow;
    const BitNameRow names = BitNamesOfPart(partId)[static_cast<std::size_t>(row)];

    // A known clock table takes over every clock bit of the byte.
    const ClockTable* clocks = lockByte ? nullptr : ClockTableForPart(partId);
    const std::optional<std::array<int, 4>> cksel = clocks ? CkselBits(names, clocks->width) : std::nullopt;
    if (!cksel)
        clocks = nullptr;

    for (int bit = 7; bit >= 0; --bit) {
        const unsigned mask = 1u << bit;
        if (((before ^ after) & mask) == 0)
            continue;
        const std::uint8_t nameIndex = names[static_cast<std::size_t>(bit)];
        const std::string_view shownName =
            nameIndex > 0 && nameIndex < BitNameTable.size() ? BitNameTable[nameIndex].name : std::string_view();
        const std::optional<std::string_view> own = OwnBitName(partId, memory, bit);
        const std::string_view name = own ? *own : shownName;
        if (name.empty() || (clocks != nullptr && IsClockBit(name)))
            continue;
        const bool programmed = (after & mask) == 0;
        const std::string why = Consequence(lockByte, name, programmed);
        if (why.empty())
            continue;
        // The dialog shows the bit under another name: say which bit it is.
        const std::string label =
            own && *own != shownName
                ? std::string(name) + " (bit " + std::to_string(bit) + ", shown as " +
                      std::string(shownName.empty() ? "-" : shownName) + ")"
                : std::string(name);
        lines.push_back(label + (programmed ? " programmed: " : " unprogrammed: ") + why + ".");
    }
    if (clocks != nullptr) {
        const std::string line =
            CkselLine(*clocks, CkselValue(before, *cksel, clocks->width), CkselValue(after, *cksel, clocks->width));
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::string BrickWarningText(const std::string& partId, const std::array<std::uint8_t, kByteMemoryCount>& before,
                             const std::array<std::uint8_t, kByteMemoryCount>& after)
{
    std::string body;
    for (int m = 0; m < kByteMemoryCount; ++m) {
        const auto i = static_cast<std::size_t>(m);
        if (before[i] == after[i])
            continue;
        const std::vector<std::string> lines =
            RiskyBitChanges(partId, static_cast<ByteMemory>(m), before[i], after[i]);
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
