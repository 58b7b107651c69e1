#include "fuses/ModernGuard.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

[[nodiscard]] std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

[[nodiscard]] std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

[[nodiscard]] std::string ChangeText(const ModernFuse& fuse)
{
    return MemoryChange{fuse.memory.name, fuse.memory.CommonName(), fuse.memory.size, *fuse.read, fuse.edited}.Text();
}

[[nodiscard]] std::uint32_t Field(std::uint32_t value, std::uint32_t mask, int shift) { return (value & mask) >> shift; }

// tinyAVR 0/1/2, SYSCFG0.RSTPINCFG (bits 3:2): the pin is UPDI's; GPIO (0)
// or RESET (2) takes UPDI from it, and only a 12 V pulse on the pin enables
// UPDI again (data sheets: Fuses, SYSCFG0; UPDI, "UPDI Enable with 12V
// Override of RESET Pin"). 3 is reserved on tinyAVR 0/1 and keeps UPDI on
// tinyAVR 2. Recorded: t1614-config-rst of avrdude 7.3.
void ResetPinRule(const ModernFuseModel& model, const ModernFuse& fuse, std::vector<GuardWarning>& out)
{
    const std::uint32_t before = Field(*fuse.read, 0x0C, 2);
    const std::uint32_t after = Field(fuse.edited, 0x0C, 2);
    if (after == before || after == 1 || (after == 3 && model.Family() == ModernFamily::TinyAvr2))
        return;
    const char* becomes = after == 0 ? "GPIO" : after == 2 ? "RESET" : "a reserved setting";
    out.push_back({ChangeText(fuse) + ": the reset pin (RSTPINCFG) becomes " + becomes +
                       ": UPDI is lost, and only a 12 V pulse on the pin brings it back.",
                   false});
}

// AVR DD/DU/EA/EB, SYSCFG0.UPDIPINCFG (bit 4): 0 makes the UPDI pin a GPIO
// pin; UPDI then starts only after a high-voltage pulse on the reset pin
// (data sheets: Fuses, SYSCFG0; UPDI, high-voltage activation; Debian's
// avrdude.conf: "hvupdi_variant = 2  # Shared UPDI pin, HV on _RESET").
// Recorded: avr64dd32-config-rst, avr16eb32-config-rst.
void UpdiPinRule(const ModernFuse& fuse, std::vector<GuardWarning>& out)
{
    if (Field(*fuse.read, 0x10, 4) == 1 && Field(fuse.edited, 0x10, 4) == 0)
        out.push_back({ChangeText(fuse) +
                           ": the UPDI pin (UPDIPINCFG) becomes GPIO: UPDI is lost, and only a high-voltage pulse "
                           "on the reset pin brings it back.",
                       false});
}

// AVR EB/DU, PDICFG: LEVEL (bits 1:0) other than BASIC (3) takes effect for
// good once KEY (bits 15:4) is NVMACT (0xB45): NVM access through UPDI is
// gone and not even a chip erase brings it back (data sheets: Fuses, PDICFG).
// Half of it (the level or the key alone) is warned about as well: a later
// write of the other half completes it. Recorded: avr16eb32-pdid-write.
void NvmAccessRule(const ModernFuseModel& model, const ModernFuse& fuse, std::vector<GuardWarning>& out)
{
    if (!fuse.Changed())
        return;
    auto active = [](std::uint32_t value) { return Field(value, 0x0003, 0) != 3 && Field(value, 0xFFF0, 4) == 0xB45; };
    if (active(fuse.edited) && !active(*fuse.read)) {
        out.push_back({ChangeText(fuse) + ": NVM access through UPDI is disabled for good: there is no way back, "
                                          "not even a chip erase (" +
                           model.PartDesc() + ").",
                       true});
        return;
    }
    if (Field(fuse.edited, 0x0003, 0) != 3 || Field(fuse.edited, 0xFFF0, 4) != 0)
        out.push_back({ChangeText(fuse) +
                           ": half of the permanent NVM access disable is set; writing the other half later "
                           "disables NVM access through UPDI for good.",
                       false});
}

// TPI parts, configuration byte bit 0 RSTDISBL: programmed (0) makes the
// reset pin an I/O pin, and TPI then needs 12 V on it (ATtiny4/5/9/10 data
// sheet: Memory Programming, Configuration Byte; TPI, "Enabling the TPI").
// Recorded: t10-fuse-write, t10-config-rst.
void RstdisblRule(const ModernFuse& fuse, std::vector<GuardWarning>& out)
{
    if ((*fuse.read & 0x01u) != 0 && (fuse.edited & 0x01u) == 0)
        out.push_back({ChangeText(fuse) +
                           ": RSTDISBL programmed: the reset pin becomes an I/O pin, and TPI then answers only with "
                           "12 V on it.",
                       false});
}

// Every family: a lock other than unlocked keeps the chip from being read
// or written until a chip erase, which loses Flash and EEPROM (data sheets:
// Memories, Lock Bits / NVMCTRL, LOCK; TPI: Non-Volatile Lock Bits).
// Recorded: avr128da48-lock-4byte-write.
void LockRule(const ModernLock& lock, std::vector<GuardWarning>& out)
{
    if (!lock.Changed() || (lock.values && lock.edited == lock.values->unlocked))
        return;
    out.push_back({MemoryChange{lock.memory.name, lock.memory.CommonName(), lock.memory.size, *lock.read,
                                lock.edited}
                           .Text() +
                       ": the chip is locked: it can no longer be read or written until a chip erase, which loses "
                       "Flash and EEPROM.",
                   false});
}

}  // namespace

std::vector<GuardWarning> ModernGuardWarnings(const ModernFuseModel& model)
{
    std::vector<GuardWarning> warnings;
    const ModernFamily family = model.Family();
    for (const ModernFuse& fuse : model.Fuses()) {
        if (!fuse.read)
            continue;
        const int number = FuseNumber(fuse.memory.name);
        switch (family) {
        case ModernFamily::TinyAvr01:
        case ModernFamily::TinyAvr2:
            if (number == kSyscfg0 && fuse.memory.size == 1)
                ResetPinRule(model, fuse, warnings);
            break;
        case ModernFamily::AvrDd:
        case ModernFamily::AvrDu:
        case ModernFamily::AvrEa:
        case ModernFamily::AvrEb:
            if (number == kSyscfg0 && fuse.memory.size == 1)
                UpdiPinRule(fuse, warnings);
            if (number == kPdicfg && fuse.memory.size == 2 &&
                (family == ModernFamily::AvrEb || family == ModernFamily::AvrDu))
                NvmAccessRule(model, fuse, warnings);
            break;
        case ModernFamily::Tpi:
            if (number == 0 && fuse.memory.size == 1)
                RstdisblRule(fuse, warnings);
            break;
        case ModernFamily::MegaAvr0:
        case ModernFamily::AvrDa:
        case ModernFamily::AvrDb:
        case ModernFamily::Unknown:
            break;
        }
    }
    if (model.Lock() && model.Lock()->read)
        LockRule(*model.Lock(), warnings);
    return warnings;
}

std::string ModernWarningText(const std::vector<GuardWarning>& warnings)
{
    if (warnings.empty())
        return {};
    std::string text = "Warning! This write can lock you out of the chip.\n";
    for (const GuardWarning& warning : warnings)
        text += "\n" + warning.text + "\n";
    return text + "\nGo on and write these bytes anyway?";
}

std::string TypeNameQuestion(const ModernFuseModel& model, const std::vector<GuardWarning>& warnings)
{
    std::string text = "There is no way back from this write:\n";
    for (const GuardWarning& warning : warnings) {
        if (warning.nameMustBeTyped)
            text += "\n" + warning.text + "\n";
    }
    return text + "\nType the part's name, " + model.PartDesc() + ", to write it anyway:";
}

bool TypedNameMatches(const ModernFuseModel& model, const std::string& typed)
{
    const std::string name = Lower(Trimmed(typed));
    return !name.empty() && (name == Lower(model.PartDesc()) || name == Lower(model.PartId()));
}

}  // namespace velmora
