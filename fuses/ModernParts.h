#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "catalog/PartDetails.h"
#include "fuses/ConfigScript.h"

namespace velmora {

// The families of UPDI and TPI parts whose fuse and lock facts Velmora knows
// itself, so that its guard works with every avrdude, also one without the
// config command. Each fact below says where it comes from.

enum class ModernFamily {
    Unknown,    // a UPDI part of a family not listed here: no guard facts, a lock that cannot be changed
    TinyAvr01,  // ATtiny202 .. ATtiny3217
    TinyAvr2,   // ATtiny424 .. ATtiny3227
    MegaAvr0,   // ATmega808 .. ATmega4809
    AvrDa,
    AvrDb,
    AvrDd,
    AvrDu,
    AvrEa,
    AvrEb,
    Tpi,        // ATtiny4/5/9/10/20/40/102/104
};

// By the interfaces and the part's name (desc "ATtiny1614", "AVR128DA48",
// else the id "t1614", "avr128da48"): tinyAVR names carry the series in
// their second-last digit (1614: series 1, 3224: series 2), AVR Dx/Ex names
// the family in the two letters after the Flash size.
[[nodiscard]] ModernFamily FamilyOf(const PartDetails& part);
[[nodiscard]] std::string_view FamilyName(ModernFamily family);

// The values of the lock's two choices for a family. Nothing when the family
// or the lock's size is not the one these facts are for: the lock then stays
// as read.
struct LockValues {
    std::uint32_t unlocked = 0;
    std::uint32_t locked = 0;
};
[[nodiscard]] std::optional<LockValues> LockValuesFor(ModernFamily family, const ConfMemory& lock,
                                                      std::uint32_t read);

// The settings the guard watches, by name, for a fuse memory of the family:
// shown when the installed avrdude names none. Empty for a fuse the guard
// does not watch.
[[nodiscard]] std::vector<ConfigSetting> GuardedSettings(ModernFamily family, const ConfMemory& fuse);

// SYSCFG0 is fuse 5 on every UPDI family; PDICFG is fuse 10 (fusea).
inline constexpr int kSyscfg0 = 5;
inline constexpr int kPdicfg = 10;

}  // namespace velmora
