#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fuses/ByteMemory.h"

namespace velmora {

// The lock and fuse bits dialog without its widgets: check states, the byte
// they give, the status-bar hint and the designed texts and colours.

inline constexpr const char* kLockFuseCaption = "Lock and Fuse bits";
inline constexpr const char* kAttentionText =
    "Attention!  A checked bit means it is PROGRAMMED ( bit value = 0).    And vice versa, an "
    "unchecked bit means it is UNPROGRAMMED ( bit value = 1).";
inline constexpr std::array<const char*, kByteMemoryCount> kGroupCaptions = {
    " Lock : ", " Lockbits : ", "Fuse : ", " EFuse : ", " HFuse : ", " LFuse : "};
// Group colours as 0x00BBGGRR values.
inline constexpr std::array<std::uint32_t, kByteMemoryCount> kGroupColours = {
    0x00C0F0, 0x00C0F0, 0x0030C0, 0x0090E0, 0x0060D0, 0x0030C0};
inline constexpr int kGroupWidth = 65;

// Checked: bit programmed (0). Unchecked: unprogrammed (1). Grayed: unknown.
enum class CheckState { Checked, Unchecked, Grayed };
// Item k (0 at the top) shows bit 7 - k.
using ByteBits = std::array<CheckState, 8>;

// The values read from the chip and the values the check boxes give, per
// byte memory; 0 at program start.
extern std::array<std::uint8_t, kByteMemoryCount> ReadBytes;
extern std::array<std::uint8_t, kByteMemoryCount> EditedBytes;
void ResetFuseBytes();

// "bit 7" for item 0 down to "bit 0" for item 7.
[[nodiscard]] std::string BitItemText(int item);

// The states for a byte, or all grayed for a negative value.
[[nodiscard]] ByteBits BitStatesForValue(int value);

// A click or the space key: grayed and unchecked become checked, checked
// becomes unchecked. Grayed is never offered.
[[nodiscard]] CheckState NextCheckState(CheckState state);

// The byte the boxes give: every box that is not checked is a 1.
[[nodiscard]] std::uint8_t CollectBits(const ByteBits& states);

// True when some EditedBytes entry differs from its ReadBytes entry, which
// is when "WRITE to chip !" is enabled.
[[nodiscard]] bool AnyByteEdited();

// A byte's value as the group shows it beside its name: "0xE2", and the
// value read from the chip once the boxes give another, in its two digits
// ("62": the group is 65 pixels wide); "not read" for a byte that could not
// be read (read below 0).
struct ByteValueText {
    std::string now;
    std::string read;  // empty while the boxes give the value read
};
[[nodiscard]] ByteValueText ValueText(int read, std::uint8_t edited);

// A bit the part's byte does not have: the part's built-in table names bits
// of the byte, and marks this one "-" (an ATmega328P's Lock bit 7, its EFuse
// bits 7..3). A byte without any name tells nothing.
[[nodiscard]] bool BitLooksUnused(const std::string& partId, ByteMemory memory, int item);

// The status-bar text for the item under the mouse (item -1: none, an empty
// text), with the bit's name and meaning from the selected part's names.
[[nodiscard]] std::string BitHintText(ByteMemory memory, int item);

// Left edges of the shown groups: side by side from 0 in the order shown.
class GroupPlacement {
public:
    void Reset() { nextGroupLeft_ = 0; }
    // The left edge for the next shown group.
    [[nodiscard]] int Place()
    {
        int left = nextGroupLeft_;
        nextGroupLeft_ += kGroupWidth;
        return left;
    }
    [[nodiscard]] int NextGroupLeft() const { return nextGroupLeft_; }

private:
    int nextGroupLeft_ = 0;
};

}  // namespace velmora
