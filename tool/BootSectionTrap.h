#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalog/PartDetails.h"

namespace velmora {

// A Flash read through a boot loader gives the whole Flash, the loader's own
// section included; written back through the same loader, that image
// overwrites the loader while it runs, and the chip answers no more. Before
// such a write Velmora says so and offers to write only the part below the
// boot section.
//
// A boot loader cannot read the BOOTSZ fuses, so the boundary is the lowest
// start any boot section can have (PartDetails::LowestBootStart): safe for
// every loader, from Optiboot's 512 bytes to the largest section. An image
// "reaches into" the boot section when it holds a byte other than 0xFF at or
// above that boundary, which is when the raw file the tool gets (trailing
// 0xFF bytes left out) extends past it.

inline constexpr const char* kWriteBelowBootSection = "Write below the boot section";
inline constexpr const char* kDoNotWrite = "Do not write";

// Where the image reaches into the boot section.
struct BootSectionReach {
    std::uint32_t bootStart = 0;  // the lowest start of a boot section
    std::uint32_t first = 0;      // the first byte other than 0xFF at or above it
    std::uint32_t last = 0;       // the last one
};

// The boundary a write through the programmer must stay below: only for a
// programmer the file calls a boot loader (its prog_modes is PM_SPM alone)
// and a part whose boot sections the file gives. Nothing otherwise: a file
// without prog_modes or boot sections (the classic layout) cannot tell, and
// the write goes as ever.
[[nodiscard]] std::optional<std::uint32_t> BootLoaderWriteLimit(const ProgrammerDetails* programmer,
                                                                const PartDetails* part);

// The image's bytes at and above bootStart that are not 0xFF, if any.
[[nodiscard]] std::optional<BootSectionReach> ReachIntoBootSection(const std::uint8_t* bytes, std::int32_t length,
                                                                   std::uint32_t bootStart);

// The question before such a write: the addresses of what lies in the boot
// section, why the write would harm the chip, and what each answer does.
[[nodiscard]] std::string BootSectionQuestion(const BootSectionReach& reach, const std::string& partName,
                                              const std::string& programmer);

}  // namespace velmora
