#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

#include "sim/BoardSettings.h"
#include "sim/ChipImage.h"
#include "sim/CommandLine.h"
#include "sim/DeviceCatalog.h"
#include "sim/Dialect.h"
#include "sim/ModernChips.h"

namespace velmora::sim {

// Everything one run's chip operations work on.
struct Session {
    const SimOptions& options;
    // The part named with -p: its memory names, sizes and access flags are
    // the ones the tool uses, as the real tool trusts its catalog; with -F
    // that may not be the chip on the board.
    const PartEntry& part;
    ChipImage& chip;
    const BoardSettings& board;
    std::filesystem::path folder;
    std::ostream& err;
    std::ostream& out;  // the file "-"
    const DialectTexts& texts;  // the wording of the tool generation the board plays
    // What the stand-in knows of the chip beyond the catalog (null for a
    // classic part): how its lock is written and what it locks.
    const ModernChip* modern = nullptr;
    bool chipChanged = false;
    bool terminalSeen = false;
};

enum class OpResult { Done, Failed, BoardGone };

// The flash length the real tool reads and writes: up to the last byte that
// is not 0xFF, rounded up to whole 16-bit words.
[[nodiscard]] std::size_t FlashUsedLength(const std::vector<std::uint8_t>& bytes);

// `unlocking`: the erase that opens a locked chip (ChipImage::Erase).
[[nodiscard]] OpResult EraseChip(Session& session, bool unlocking = false);
// One -U or -T in its turn, after the "Processing" line of the generations
// that write one when there are several.
[[nodiscard]] OpResult DoStep(Session& session, const UpdateRequest& update);

}  // namespace velmora::sim
