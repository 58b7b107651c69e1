#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::board {

// The NVM controller a part has, as its System Information Block names it
// ("P:0", "P:2"): version 0 writes through a page buffer (tinyAVR 0/1,
// megaAVR 0), version 2 writes words straight into the Flash (AVR DA/DB).
enum class NvmVersion { V0, V2 };

// Where a part keeps one of its memories in the data space the UPDI sees.
struct MemoryArea {
    std::uint32_t base = 0;
    std::uint32_t size = 0;
    // The unit a page erase clears (Flash), or that the page buffer spans
    // for the memory (EEPROM, user row); 1 where the memory is written a
    // byte at a time.
    std::uint32_t page = 1;
};

// A shared UPDI/reset pin (tinyAVR): the fuse field that gives the pin to
// the UPDI, to a GPIO or to the reset line.
struct ResetPinField {
    std::size_t fuse = 0;    // index in the fuse area
    std::uint8_t mask = 0;   // the field's bits
    std::uint8_t updi = 0;   // the field's value that leaves the pin to the UPDI
};

// One modern AVR as the board simulates it. Every value comes from the
// part's data sheet (the section is named where the part is defined, in
// UpdiParts.cpp) and agrees with Debian's /etc/avrdude.conf.
struct UpdiPart {
    std::string id;           // avrdude's part id
    std::string name;
    NvmVersion nvm = NvmVersion::V0;
    // Address bits of the data space: 16, or 24 where the Flash lies at
    // 0x800000 (AVR DA).
    int addressBits = 16;
    std::array<std::uint8_t, 3> signature{};
    MemoryArea flash;
    MemoryArea eeprom;
    MemoryArea userRow;
    MemoryArea sigRow;
    MemoryArea fuses;         // the fuse bytes, reserved ones included
    MemoryArea lock;          // one byte, or the AVR DA's 4-byte key
    std::uint32_t nvmctrlBase = 0x1000;
    std::vector<std::uint8_t> factoryFuses;   // fuses.size bytes
    std::vector<std::uint8_t> unlocked;       // the lock value that means "no lock"
    std::vector<std::uint8_t> rwLocked;       // the value a user writes to lock the chip
    std::optional<ResetPinField> resetPin;    // only where the UPDI shares its pin
    std::size_t syscfg0 = 5;                  // the fuse holding EESAVE (bit 0)
    // AVR DA: a chip erase of a locked chip clears the EEPROM whatever EESAVE says.
    bool lockedEraseClearsEeprom = false;
    // UPDI.STATUSA, UPDIREV in bits 7:4: 0x30 in recorded sessions with an
    // ATtiny1614 (pyupdi issue #24), an ATmega4808 (avrdude issue #516) and
    // an AVR128DB48 (avrdude issue #874).
    std::uint8_t updiStatusA = 0x30;
    std::string sib;                          // the 32-byte System Information Block
};

// The parts the board knows: "t1614", "m4809", "avr128da48".
[[nodiscard]] const UpdiPart* FindUpdiPart(std::string_view id);
[[nodiscard]] std::string UpdiPartIds();

}  // namespace velmora::board
