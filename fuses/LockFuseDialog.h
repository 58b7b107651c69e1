#pragma once

#include <string>

#include "fuses/ByteMemory.h"

namespace velmora {

// The lock and fuse bits dialog as the workflow drives it.
class LockFuseDialog {
public:
    virtual ~LockFuseDialog() = default;

    // Starts a new use: the next shown group goes to the left edge, and
    // "WRITE to chip !" is disabled. No group is hidden.
    virtual void ResetColumns() = 0;

    // Hides the group of a memory the part lacks.
    virtual void HideGroup(ByteMemory memory) = 0;

    // Sets the eight check states from a byte (or -1: unknown, all grayed and
    // closed to clicks), shows the group and places it right of the groups
    // shown before.
    virtual void ShowByteBits(ByteMemory memory, int value) = 0;

    // Shows a notice below the groups and closes every box to clicks, so
    // "WRITE to chip !" stays off: the bytes shown are not the chip's. The
    // next ResetColumns takes it away.
    virtual void ShowReadOnlyNotice(const std::string& text) { (void)text; }

    // Shows the dialog modally; true only when the user pressed "WRITE to chip !".
    [[nodiscard]] virtual bool ShowModal() = 0;
};

}  // namespace velmora
