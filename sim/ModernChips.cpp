// The chips of today's layout the stand-in knows, with where each fact comes
// from.
//
// Factory bytes: what avrdude 7.3 and 8.1 read from a new part of its dryrun
// programmer, which starts every fuse and lock from avrdude.conf's initval
// (the recorded modern-part transcripts: all-fuses-aggregate-read for t1614,
// m4809, avr128da48 and avr16eb32, PART-fuse0-8-read and PART-lock-read for
// every part; a fuse number the part lacks reads 0xff in the aggregate). The
// area is 10 bytes on tinyAVR and megaAVR 0, 16 on AVR DA, DD and EB, as
// the recorded `part -m` listings give the "fuses" memory.
//
// Rules, from the families' data sheets:
// - tinyAVR 0/1 (ATtiny202/402, ATtiny1614/16/17, ATtiny3216/17 data sheets,
//   chapter "Fuses", register SYSCFG0): RSTPINCFG (bits 3:2) 0x1 keeps the
//   UPDI pin; 0x0 (GPIO) and 0x2 (RESET) leave only the 12 V UPDI enable.
//   EESAVE (bit 0) keeps the EEPROM through a chip erase. Register LOCKBIT:
//   0xC5 is NOLOCK, any other value locks reading and writing over UPDI
//   until a chip erase.
// - megaAVR 0 (ATmega4808/4809 data sheet): the UPDI pin is a pin of its
//   own; RSTPINCFG (bit 3) only chooses what PF6 is. EESAVE and LOCKBIT as
//   on the tinyAVR.
// - AVR DA (AVR128DA28/32/48/64 data sheet): a UPDI pin of its own; the
//   lock is the 32-bit LOCK.KEY, NOLOCK 0x5CC5C55C, RWLOCK 0xA33A3AA3; any
//   value but NOLOCK is taken here as locking, as LOCKBIT does. The chip
//   erase that opens a locked chip clears the EEPROM whatever EESAVE says
//   (NVMCTRL chapter, Chip Erase); the AVR DD and EB are left to EESAVE,
//   their data sheets were not checked for it.
// - AVR DD (AVR64DD14/20/28/32 data sheet) and AVR EB (AVR16EB14/20/28/32
//   data sheet): UPDIPINCFG (SYSCFG0 bit 4) 0 makes the UPDI pin a port pin.
//   On AVR EB, PDICFG (fuse 10, two bytes) with LEVEL NVMACCDIS (0x2) and
//   KEY NVMACT (0xB45) shuts UPDI out for good: no erase undoes it.
// - TPI (ATtiny4/5/9/10 data sheet, "Memory Programming"): RSTDISBL (bit 0
//   of the configuration byte) programmed turns RESET, which TPI needs, into
//   a port pin. Lock bits NVLB: 11 no lock, 10 no further programming, 00 no
//   programming or reading; a chip erase clears them with the Flash and
//   leaves the configuration byte.
#include "sim/ModernChips.h"

#include <array>

namespace velmora::sim {

namespace {

constexpr std::array<std::uint8_t, 10> kTinyAvr01Fuses{0x00, 0x00, 0x7E, 0xFF, 0x00,
                                                       0xF6, 0xFF, 0x00, 0x00, 0xFF};
constexpr std::array<std::uint8_t, 10> kMegaAvr0Fuses{0x00, 0x00, 0x7E, 0xFF, 0xFF,
                                                      0xF6, 0xFF, 0x00, 0x00, 0xFF};
constexpr std::array<std::uint8_t, 16> kAvrDaFuses{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xC0, 0x00, 0x00,
                                                   0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 16> kAvrDdFuses{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xD0, 0x08, 0x00,
                                                   0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 16> kAvrEbFuses{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xD0, 0x07, 0x00,
                                                   0x00, 0xFF, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr std::array<std::uint8_t, 1> kLockBit{0xC5};
constexpr std::array<std::uint8_t, 4> kLockKey{0x5C, 0xC5, 0xC5, 0x5C};
constexpr std::array<std::uint8_t, 1> kTpiLockBits{0xFF};

constexpr FuseField kEesave{5, 0x01, 0x01};
constexpr FuseField kTinyUpdiPin{5, 0x0C, 0x04};
constexpr FuseField kUpdiPinCfg{5, 0x10, 0x10};
constexpr FuseField kPdiCfgDisabled{10, 0xFFF3, 0xB452};
constexpr FuseField kTpiReset{-1, 0x01, 0x01};

const std::array<ModernChip, 8> kChips{{
    {"t1614", kTinyAvr01Fuses, kLockBit, LockKind::Key, kTinyUpdiPin, std::nullopt, kEesave},
    {"t3216", kTinyAvr01Fuses, kLockBit, LockKind::Key, kTinyUpdiPin, std::nullopt, kEesave},
    {"t202", kTinyAvr01Fuses, kLockBit, LockKind::Key, kTinyUpdiPin, std::nullopt, kEesave},
    {"m4809", kMegaAvr0Fuses, kLockBit, LockKind::Key, std::nullopt, std::nullopt, kEesave},
    {"avr128da48", kAvrDaFuses, kLockKey, LockKind::Key, std::nullopt, std::nullopt, kEesave, true},
    {"avr64dd32", kAvrDdFuses, kLockKey, LockKind::Key, kUpdiPinCfg, std::nullopt, kEesave},
    {"avr16eb32", kAvrEbFuses, kLockKey, LockKind::Key, kUpdiPinCfg, kPdiCfgDisabled, kEesave},
    {"t10", {}, kTpiLockBits, LockKind::TpiBits, kTpiReset, std::nullopt, std::nullopt},
}};

}  // namespace

const ModernChip* FindModernChip(std::string_view partId)
{
    for (const ModernChip& chip : kChips)
        if (chip.id == partId)
            return &chip;
    return nullptr;
}

}  // namespace velmora::sim
