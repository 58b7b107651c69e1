#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

#include "sim/BoardSettings.h"
#include "sim/ChipImage.h"
#include "sim/CommandLine.h"
#include "sim/DeviceCatalog.h"
#include "sim/Dialect.h"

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
    bool chipChanged = false;
};

enum class OpResult { Done, Failed, BoardGone };

// The record index of a -U memory name for this part: the exact name, else
// a prefix that fits exactly one of the part's memories ("ee" for eeprom),
// as avrdude matches them; -1 when there is none.
[[nodiscard]] int LocateMemory(const PartMemoryInfo& memories, std::string_view name);

// The flash length the real tool reads and writes: up to the last byte that
// is not 0xFF, rounded up to whole 16-bit words.
[[nodiscard]] std::size_t FlashUsedLength(const std::vector<std::uint8_t>& bytes);

[[nodiscard]] OpResult EraseChip(Session& session);
[[nodiscard]] OpResult DoUpdate(Session& session, const UpdateRequest& update);

}  // namespace velmora::sim
