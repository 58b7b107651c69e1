#include "fuses/LockFuseBits.h"

#include <cstddef>
#include <cstdio>

#include "fuses/BitNames.h"

namespace velmora {

std::array<std::uint8_t, kByteMemoryCount> ReadBytes{};
std::array<std::uint8_t, kByteMemoryCount> EditedBytes{};

void ResetFuseBytes()
{
    ReadBytes.fill(0);
    EditedBytes.fill(0);
}

std::string BitItemText(int item) { return "bit " + std::to_string(7 - item); }

ByteBits BitStatesForValue(int value)
{
    ByteBits states{};
    for (int k = 0; k < 8; ++k) {
        if (value < 0)
            states[static_cast<std::size_t>(k)] = CheckState::Grayed;
        else
            states[static_cast<std::size_t>(k)] =
                (value & (0x80 >> k)) == 0 ? CheckState::Checked : CheckState::Unchecked;
    }
    return states;
}

CheckState NextCheckState(CheckState state)
{
    return state == CheckState::Checked ? CheckState::Unchecked : CheckState::Checked;
}

std::uint8_t CollectBits(const ByteBits& states)
{
    // A grayed box counts as 1: an unknown bit is taken as unprogrammed.
    unsigned value = 0;
    for (int k = 0; k < 8; ++k) {
        if (states[static_cast<std::size_t>(k)] != CheckState::Checked)
            value |= 0x80u >> k;
    }
    return static_cast<std::uint8_t>(value);
}

bool AnyByteEdited() { return EditedBytes != ReadBytes; }

namespace {

[[nodiscard]] std::string Hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

}  // namespace

ByteValueText ValueText(int read, std::uint8_t edited)
{
    if (read < 0)
        return {"not read", {}};
    if (static_cast<unsigned>(read) == edited)
        return {Hex(edited), {}};
    return {Hex(edited), Hex(static_cast<unsigned>(read)).substr(2)};
}

bool BitLooksUnused(const std::string& partId, ByteMemory memory, int item)
{
    if (item < 0 || item > 7 || memory < 0 || memory >= kByteMemoryCount)
        return false;
    return LayoutMarksBitUnused(partId, RowForMemory(memory), 7 - item);
}

std::string BitHintText(ByteMemory memory, int item)
{
    if (item < 0 || item > 7 || memory < 0 || memory >= kByteMemoryCount)
        return {};
    std::string text = kGroupCaptions[static_cast<std::size_t>(memory)] + BitItemText(item);
    const std::uint8_t index = PartBitNames[RowForMemory(memory)][static_cast<std::size_t>(7 - item)];
    if (index == 0 || index >= BitNameTable.size())
        return text;
    const BitName& bit = BitNameTable[index];
    std::string description(bit.description);
    // The bits that can lock the user out of the chip say so loudly.
    if (!description.empty() && description.back() == '!') {
        description.pop_back();
        description += " - ***be careful!!!***";
    }
    text += " --> ";
    text += bit.name;
    text += " (" + description + ")";
    return text;
}

}  // namespace velmora
