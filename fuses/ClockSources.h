#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora {

// What a part's CKSEL bits select, for the parts of the built-in bit-name
// table whose CKSEL bits that table names and whose clock table Velmora
// knows. The guard before a fuse write asks about a CKSEL change only where
// the chip then needs something on the board to run (or a programmer that
// can clock it slowly), and names it.

enum class ClockSource : std::uint8_t {
    kReserved,             // a value the data sheet reserves
    kInternalRc,           // the calibrated internal RC oscillator
    kInternalPll,          // a PLL fed by the internal RC oscillator
    kInternal128k,         // the internal 128 kHz (watchdog) oscillator
    kExternalClock,        // a clock signal on the clock input pin
    kCrystalOrResonator,   // a crystal or ceramic resonator on XTAL1/XTAL2
    kCrystal,              // a crystal on XTAL1/XTAL2
    kCeramicResonator,     // a ceramic resonator on XTAL1/XTAL2
    kResonatorOrClock,     // a ceramic resonator, or an external clock
    kFullSwingCrystal,     // a crystal, full-swing oscillator
    kLowFrequencyCrystal,  // a 32.768 kHz watch crystal
    kExternalRc,           // a resistor and a capacitor on XTAL1
    kTransceiverCrystal,   // the radio transceiver's 16 MHz crystal
};

struct ClockTable {
    int width;                              // CKSEL bits: 2, 3 or 4
    std::array<ClockSource, 16> sources;    // by CKSEL value; the first 1 << width count
};

// The clock table of a part id of the built-in bit-name table; null for a
// part Velmora does not know the table of (the guard then warns about every
// clock bit, as it cannot tell).
[[nodiscard]] const ClockTable* ClockTableForPart(std::string_view partId);

// True for a source that keeps the chip reachable by any programmer: the
// internal RC oscillator, or a PLL fed by it. The 128 kHz oscillator needs
// nothing on the board but a serial clock below 32 kHz, which ArduinoISP
// and others cannot give.
[[nodiscard]] bool SafeToSelect(ClockSource source);

// What the chip then needs, in words: "a crystal or ceramic resonator on
// XTAL1 and XTAL2", "the internal 128 kHz oscillator", ...
[[nodiscard]] std::string_view ClockSourceText(ClockSource source);

}  // namespace velmora
