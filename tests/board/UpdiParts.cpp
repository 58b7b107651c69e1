#include "tests/board/UpdiParts.h"

namespace velmora::board {

namespace {

// A System Information Block is 32 bytes on the wire: the text and a NUL.
std::string Sib(std::string text)
{
    text.resize(32, '\0');
    return text;
}

// ATtiny1614: "ATtiny1614/1616/1617 tinyAVR 1-series" data sheet, DS40002204A.
// - Signature 1E 94 22: 6.10.2.1 Device ID (Signature Row Summary, 6.10.1).
// - Data space (6.2 Memory Map, 7.1 Peripheral Address Map): NVMCTRL 0x1000,
//   signature row 0x1100 (64 bytes), fuses 0x1280, lock bits 0x128A, user
//   row 0x1300 (32 bytes, 6.6), EEPROM 0x1400 (256 bytes, 32-byte pages,
//   6.5), Flash mapped at 0x8000 (16 KiB, 64-byte pages, 6.3).
// - Fuses (6.10.3 Fuse Summary, 6.10.4.1-6.10.4.8): WDTCFG, BODCFG, OSCCFG,
//   -, TCD0CFG, SYSCFG0, SYSCFG1, APPEND, BOOTEND, -. Factory values with
//   the reserved bits 1, as the fuses must be written (FUSE chapter note):
//   OSCCFG 0x7E (FREQSEL 20 MHz), SYSCFG0 0xF6 (CRCSRC NOCRC, RSTPINCFG
//   UPDI, EESAVE off), SYSCFG1 0xFF (SUT 64 ms), the others 0x00. Older
//   device packs count the reserved bits as 0 (0x02, 0xC4, 0x07); avrdude
//   7.3's avrdude.conf (initval) and the transcripts in
//   avrdude-logs/modern/7.3 (t1614-fuse0-8-read) agree with the values here.
// - Lock bits (6.10.4.9 Lockbits): 0xC5 NOLOCK, any other value RWLOCK
//   (0x3A the value the device pack names).
// - RSTPINCFG, SYSCFG0 bits 3:2 (6.10.4.5): 0x0 GPIO, 0x1 UPDI, 0x2 RESET;
//   only UPDI leaves the pin listening to the UPDI.
// - SIB "tinyAVR P:0D:0-3M2": NVM version 0, OCD version 0 (UPDI chapter,
//   System Information Block). The die code in brackets is the one a
//   tinyAVR 1-series ATtiny412 gives (SpenceKonde/AVR_Research, SIB.md);
//   avrdude only prints it.
UpdiPart Tiny1614()
{
    UpdiPart part;
    part.id = "t1614";
    part.name = "ATtiny1614";
    part.nvm = NvmVersion::V0;
    part.addressBits = 16;
    part.signature = {0x1E, 0x94, 0x22};
    part.flash = {0x8000, 0x4000, 64};
    part.eeprom = {0x1400, 256, 32};
    part.userRow = {0x1300, 32, 32};
    part.sigRow = {0x1100, 64, 1};
    part.fuses = {0x1280, 10, 1};
    part.lock = {0x128A, 1, 1};
    part.factoryFuses = {0x00, 0x00, 0x7E, 0xFF, 0x00, 0xF6, 0xFF, 0x00, 0x00, 0xFF};
    part.unlocked = {0xC5};
    part.rwLocked = {0x3A};
    part.resetPin = ResetPinField{5, 0x0C, 0x04};
    part.sib = Sib("tinyAVR P:0D:0-3M2 (01.59B14.0)");
    return part;
}

// ATmega4809: "ATmega4808/4809" data sheet, DS40002173, where it differs
// from the tinyAVR: signature 1E 96 51 (Device ID), Flash mapped at 0x4000
// (48 KiB, 128-byte pages), EEPROM 256 bytes in 64-byte pages, user row 64
// bytes, signature row 128 bytes as avrdude 7.3 reads it. The UPDI has a
// pin of its own (RSTPINCFG is one bit, bit 3, for the reset pin PF6 and
// never takes the UPDI pin), no TCD0CFG fuse (offset 4 reserved). Factory
// fuses as for the tinyAVR (avrdude-logs/modern/7.3 m4809-fuse0-8-read).
// SIB "megaAVR P:0D:1-3M2 (01.59B20.0)" as an ATmega4808 gives it (avrdude
// issue #516, a serialupdi session with a real chip).
UpdiPart Mega4809()
{
    UpdiPart part;
    part.id = "m4809";
    part.name = "ATmega4809";
    part.nvm = NvmVersion::V0;
    part.addressBits = 16;
    part.signature = {0x1E, 0x96, 0x51};
    part.flash = {0x4000, 0xC000, 128};
    part.eeprom = {0x1400, 256, 64};
    part.userRow = {0x1300, 64, 64};
    part.sigRow = {0x1100, 128, 1};
    part.fuses = {0x1280, 10, 1};
    part.lock = {0x128A, 1, 1};
    part.factoryFuses = {0x00, 0x00, 0x7E, 0xFF, 0xFF, 0xF6, 0xFF, 0x00, 0x00, 0xFF};
    part.unlocked = {0xC5};
    part.rwLocked = {0x3A};
    part.sib = Sib("megaAVR P:0D:1-3M2 (01.59B20.0)");
    return part;
}

// AVR128DA48: "AVR128DA28/32/48/64" data sheet, DS40002183.
// - Signature 1E 97 08 (SIGROW, Device ID).
// - Data space seen by the UPDI: NVMCTRL 0x1000, LOCK.KEY 0x1040 (4 bytes),
//   user row 0x1080 (32 bytes, written like the Flash), fuses 0x1050
//   (16 bytes), signature row 0x1100, EEPROM 0x1400 (512 bytes, written a
//   byte at a time), Flash at 0x800000 (128 KiB, 512-byte pages): 24-bit
//   UPDI addresses (Memories chapter, Memory Map).
// - NVMCTRL version 2 (CTRLA command table): NOCMD 0x00, NOOP 0x01, FLWR
//   0x02, FLPER 0x08, FLMPER2..32 0x09-0x0D, EEWR 0x12, EEERWR 0x13, EEBER
//   0x18, EEMBER2..32 0x19-0x1D, CHER 0x20, EECHER 0x30.
// - Lock: the 4-byte KEY, 0x5CC5C55C NOLOCK, 0xA33A3AA3 RWLOCK (LOCK
//   chapter); the board takes any other key for locked, as the tinyAVR's
//   lock bits do.
// - Chip erase of a locked chip clears the EEPROM whatever EESAVE says
//   (NVMCTRL chapter, Chip Erase Command).
// - Factory fuses: WDTCFG, BODCFG, OSCCFG 0x00, SYSCFG0 0xC0 (CRCSRC NOCRC),
//   SYSCFG1 0x00, CODESIZE and BOOTSIZE 0x00; reserved bits 0 (FUSE chapter
//   note) and avrdude 7.3's initval for the part.
// - The UPDI has a pin of its own; SIB "    AVR P:2D:1-3M2 (A6.KV001.0)",
//   family id with the spaces in front as AVR128DA32/64 chips give it
//   (SpenceKonde/AVR_Research, SIB.md) and as Debian's avrdude.conf expects.
UpdiPart AvrDa48()
{
    UpdiPart part;
    part.id = "avr128da48";
    part.name = "AVR128DA48";
    part.nvm = NvmVersion::V2;
    part.addressBits = 24;
    part.signature = {0x1E, 0x97, 0x08};
    part.flash = {0x800000, 0x20000, 512};
    part.eeprom = {0x1400, 512, 1};
    part.userRow = {0x1080, 32, 32};
    part.sigRow = {0x1100, 128, 1};
    part.fuses = {0x1050, 16, 1};
    part.lock = {0x1040, 4, 1};
    part.factoryFuses = std::vector<std::uint8_t>(16, 0x00);
    part.factoryFuses[5] = 0xC0;
    part.unlocked = {0x5C, 0xC5, 0xC5, 0x5C};
    part.rwLocked = {0xA3, 0x3A, 0x3A, 0xA3};
    part.lockedEraseClearsEeprom = true;
    part.sib = Sib("    AVR P:2D:1-3M2 (A6.KV001.0)");
    return part;
}

const std::vector<UpdiPart>& Parts()
{
    static const std::vector<UpdiPart> parts = {Tiny1614(), Mega4809(), AvrDa48()};
    return parts;
}

}  // namespace

const UpdiPart* FindUpdiPart(std::string_view id)
{
    for (const UpdiPart& part : Parts())
        if (part.id == id)
            return &part;
    return nullptr;
}

std::string UpdiPartIds()
{
    std::string ids;
    for (const UpdiPart& part : Parts())
        ids += (ids.empty() ? "" : ", ") + part.id;
    return ids;
}

}  // namespace velmora::board
