#include "fuses/ModernParts.h"

#include <cctype>
#include <string>

#include "catalog/ProgModes.h"

namespace velmora {

namespace {

[[nodiscard]] std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits right after `prefix`, when the name is the prefix, digits and
// maybe letters after them ("attiny1614" -> "1614", "attiny1614-mnr" -> "1614").
[[nodiscard]] std::string DigitsAfter(const std::string& name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return {};
    std::size_t end = prefix.size();
    while (end < name.size() && IsDigit(name[end]))
        ++end;
    return name.substr(prefix.size(), end - prefix.size());
}

[[nodiscard]] ModernFamily FamilyFromName(const std::string& name)
{
    // tinyAVR 0/1/2: ATtiny<Flash KB><series><pins>, the series in the
    // second-last digit (ATtiny1614: 16 KB, series 1; ATtiny3224: series 2).
    for (std::string_view prefix : {"attiny", "t"}) {
        const std::string digits = DigitsAfter(name, prefix);
        if (digits.size() >= 3 && name.size() == prefix.size() + digits.size()) {
            const char series = digits[digits.size() - 2];
            if (series == '0' || series == '1')
                return ModernFamily::TinyAvr01;
            if (series == '2')
                return ModernFamily::TinyAvr2;
        }
    }
    // megaAVR 0: ATmega808 .. ATmega4809.
    for (std::string_view prefix : {"atmega", "m"}) {
        const std::string digits = DigitsAfter(name, prefix);
        if (digits.size() >= 3 && name.size() == prefix.size() + digits.size() && digits[digits.size() - 2] == '0')
            return ModernFamily::MegaAvr0;
    }
    // AVR<Flash KB><family><pins>: AVR128DA48, AVR16EB32.
    const std::string digits = DigitsAfter(name, "avr");
    const std::size_t letters = 3 + digits.size();
    if (!digits.empty() && name.size() >= letters + 2) {
        const std::string family = name.substr(letters, 2);
        if (family == "da")
            return ModernFamily::AvrDa;
        if (family == "db")
            return ModernFamily::AvrDb;
        if (family == "dd")
            return ModernFamily::AvrDd;
        if (family == "du")
            return ModernFamily::AvrDu;
        if (family == "ea")
            return ModernFamily::AvrEa;
        if (family == "eb")
            return ModernFamily::AvrEb;
    }
    return ModernFamily::Unknown;
}

ConfigSetting Setting(const char* name, const char* description, std::uint32_t mask, int shift,
                      std::vector<ConfigValue> values)
{
    return ConfigSetting{name, description, mask, shift, std::move(values)};
}

}  // namespace

ModernFamily FamilyOf(const PartDetails& part)
{
    if (!part.progModes)
        return ModernFamily::Unknown;
    if ((*part.progModes & kPmTpi) != 0)
        return ModernFamily::Tpi;
    if ((*part.progModes & kPmUpdi) == 0)
        return ModernFamily::Unknown;
    const ModernFamily byDesc = FamilyFromName(Lower(part.desc));
    return byDesc != ModernFamily::Unknown ? byDesc : FamilyFromName(Lower(part.Id()));
}

std::string_view FamilyName(ModernFamily family)
{
    switch (family) {
    case ModernFamily::TinyAvr01:
        return "tinyAVR 0/1";
    case ModernFamily::TinyAvr2:
        return "tinyAVR 2";
    case ModernFamily::MegaAvr0:
        return "megaAVR 0";
    case ModernFamily::AvrDa:
        return "AVR DA";
    case ModernFamily::AvrDb:
        return "AVR DB";
    case ModernFamily::AvrDd:
        return "AVR DD";
    case ModernFamily::AvrDu:
        return "AVR DU";
    case ModernFamily::AvrEa:
        return "AVR EA";
    case ModernFamily::AvrEb:
        return "AVR EB";
    case ModernFamily::Tpi:
        return "TPI";
    case ModernFamily::Unknown:
        break;
    }
    return "unknown";
}

std::optional<LockValues> LockValuesFor(ModernFamily family, const ConfMemory& lock, std::uint32_t read)
{
    switch (family) {
    case ModernFamily::TinyAvr01:
    case ModernFamily::TinyAvr2:
    case ModernFamily::MegaAvr0:
        // LOCKBIT: 0xC5 NOLOCK, 0x3A RWLOCK; the data sheets (Memories,
        // Lock Bits) lock the chip for every value but 0xC5. Recorded:
        // t1614-config-a and m4809-config-a of avrdude 7.3 ("lb=nolock # 197",
        // "lb=rwlock # 58").
        if (lock.size != 1)
            return std::nullopt;
        return LockValues{0xC5, 0x3A};
    case ModernFamily::AvrDa:
    case ModernFamily::AvrDb:
    case ModernFamily::AvrDd:
    case ModernFamily::AvrDu:
    case ModernFamily::AvrEa:
    case ModernFamily::AvrEb:
        // LOCK.KEY, four bytes: 0x5CC5C55C NOLOCK, 0xA33A3AA3 RWLOCK (data
        // sheets, NVMCTRL and Fuses, LOCK). Recorded: avr128da48-config-a and
        // avr16eb32-config-a-vv ("key=nolock # 0x5cc5c55c"); a key written as
        // one byte changes its first byte only (avr128da48-lock-1byte-write).
        if (lock.size != 4)
            return std::nullopt;
        return LockValues{0x5CC5C55C, 0xA33A3AA3};
    case ModernFamily::Tpi:
        // NVLB[1:0] in bits 1:0: 11 no lock, 10 further programming disabled,
        // 00 programming and verification disabled (ATtiny4/5/9/10 data sheet,
        // Memory Programming, Non-Volatile Lock Bits); the other bits stay as
        // read. Recorded: t10-config-a-vv ("lb=no_lock # 3", mask 0x03).
        if (lock.size != 1)
            return std::nullopt;
        return LockValues{read | 0x03u, read & ~0x03u};
    case ModernFamily::Unknown:
        break;
    }
    return std::nullopt;
}

std::vector<ConfigSetting> GuardedSettings(ModernFamily family, const ConfMemory& fuse)
{
    const int number = FuseNumber(fuse.name);
    std::vector<ConfigSetting> settings;
    switch (family) {
    case ModernFamily::TinyAvr01:
    case ModernFamily::TinyAvr2:
        // SYSCFG0.RSTPINCFG, bits 3:2 (data sheets, Memories, Fuses, SYSCFG0):
        // 0 GPIO, 1 UPDI, 2 RESET; the tinyAVR 2 parts add 3, UPDI on its pin
        // and RESET on the alternative reset pin (ATtiny1624 data sheet; avrdude
        // 7.3's part table calls it "pdirst"). Recorded: t1614-config-a-vv.
        if (number == kSyscfg0 && fuse.size == 1) {
            std::vector<ConfigValue> values = {
                {0, "gpio", "GPIO mode"}, {1, "updi", "UPDI mode"}, {2, "rst", "reset mode"}};
            if (family == ModernFamily::TinyAvr2)
                values.push_back({3, "pdirst", "UPDI on its pin, reset on the alternative reset pin"});
            settings.push_back(Setting("rstpincfg", "reset pin configuration", 0x0C, 2, std::move(values)));
        }
        break;
    case ModernFamily::AvrDd:
    case ModernFamily::AvrDu:
    case ModernFamily::AvrEa:
    case ModernFamily::AvrEb:
        // SYSCFG0.UPDIPINCFG, bit 4: 0 GPIO, 1 UPDI (AVR DD/DU/EA/EB data
        // sheets, Fuses, SYSCFG0). Recorded: avr64dd32-config-a,
        // avr16eb32-config-a-vv ("Mask 0x10 UPDI pin configuration").
        if (number == kSyscfg0 && fuse.size == 1)
            settings.push_back(Setting("updipincfg", "UPDI pin configuration", 0x10, 4,
                                       {{0, "gpio", "GPIO mode"}, {1, "updi", "UPDI mode"}}));
        // PDICFG (fusea, 16 bits): LEVEL in bits 1:0, 3 BASIC, NVMACCDIS 2 on
        // AVR EB and 1 on AVR DU; KEY in bits 15:4, 0xB45 NVMACT makes the
        // level take effect for good (AVR EB/DU data sheets, Fuses, PDICFG).
        // Recorded: avr16eb32-config-a-vv and avr16eb32-pdid-write; the DU's
        // level value from avrdude 7.3's part table.
        if (number == kPdicfg && fuse.size == 2 &&
            (family == ModernFamily::AvrEb || family == ModernFamily::AvrDu)) {
            const std::uint32_t disabled = family == ModernFamily::AvrEb ? 2 : 1;
            settings.push_back(Setting("nvmlevel", "NVM protection level", 0x0003, 0,
                                       {{disabled, "nvmaccdis", "NVM access through UPDI disabled"},
                                        {3, "basic", "UPDI and UPDI pins working normally"}}));
            settings.push_back(Setting("nvmkey", "NVM protection activation key", 0xFFF0, 4,
                                       {{0x000, "notact", "not active"}, {0xB45, "nvmact", "NVM protection active"}}));
        }
        break;
    case ModernFamily::Tpi:
        // Configuration byte bit 0, RSTDISBL: 0 (programmed) makes the reset
        // pin an I/O pin (ATtiny4/5/9/10 data sheet, Memory Programming,
        // Configuration Byte; the same bit on ATtiny20/40/102/104). Recorded:
        // t10-config-a-vv ("Mask 0x01 reset configuration").
        if (FuseNumber(fuse.name) == 0 && fuse.size == 1)
            settings.push_back(Setting("rstdisbl", "reset configuration", 0x01, 0,
                                       {{0, "gpio_warning_external_reset_disabled",
                                         "reset pin configured as GPIO (warning: external reset disabled)"},
                                        {1, "external_reset", "reset pin configured as external reset"}}));
        break;
    case ModernFamily::MegaAvr0:
    case ModernFamily::AvrDa:
    case ModernFamily::AvrDb:
    case ModernFamily::Unknown:
        // A dedicated UPDI pin: the reset pin setting of these parts cannot
        // take UPDI away (m4809-config-a, avr128da48-config-a: "rstpincfg"
        // there is the reset pin's own).
        break;
    }
    return settings;
}

}  // namespace velmora
