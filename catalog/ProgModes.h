#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The programming interfaces an avrdude.conf entry names in its
// `prog_modes` line ("PM_SPM | PM_UPDI"), with avrdude's own bit values
// (libavrdude.h), so a number in the file means what it means to the tool.
enum ProgMode : std::uint32_t {
    kPmSpm = 1,           // boot loaders: self-programming through SPM or the NVM controller
    kPmTpi = 2,           // Tiny Programming Interface (t4, t5, t9, t10, t20, t40, t102, t104)
    kPmIsp = 4,           // SPI in-system programming (most classic parts)
    kPmPdi = 8,           // Program and Debug Interface (XMEGA)
    kPmUpdi = 16,         // Unified Program and Debug Interface
    kPmHvsp = 32,         // high-voltage serial programming
    kPmHvpp = 64,         // high-voltage parallel programming
    kPmDebugWire = 128,
    kPmJtag = 256,
    kPmJtagMkI = 512,
    kPmXmegaJtag = 1024,
    kPmAvr32Jtag = 2048,
    kPmAwire = 4096,
};

// The modes of a `prog_modes` value: the PM_ words joined by "|", or a
// number. Words avrdude may add later are passed over; nothing when the
// value names no mode Velmora knows (the entry then counts as silent).
[[nodiscard]] std::optional<std::uint32_t> ParseProgModes(std::string_view value);

// "PM_SPM | PM_UPDI": the modes as the file writes them, in bit order.
[[nodiscard]] std::string ProgModesText(std::uint32_t modes);

// A part programmed through UPDI or TPI: its fuse and lock memories have no
// ISP opcodes and are read through the interface itself.
[[nodiscard]] bool IsUpdiOrTpi(std::uint32_t modes);

// A programmer that is a boot loader on the chip: it programs through SPM
// and nothing else, so it can write neither fuses nor lock bits.
[[nodiscard]] bool IsBootLoader(std::uint32_t modes);

}  // namespace velmora
