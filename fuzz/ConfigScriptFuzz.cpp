// The readers of what avrdude prints for a UPDI or TPI part, on any text:
// the answer of `config -a -v -v` and a memory's bytes in ":h" form. Neither
// throws; every setting read has a name and a mask, each value fits its
// mask and stands once, and a byte list of a size gives a value of that size.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuses/ConfigScript.h"
#include "fuses/ModernFuseModel.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const ConfigScript script = ParseConfigScript(text);
    for (const ConfigMemory& memory : script.memories) {
        VELMORA_FUZZ_CHECK(!memory.names.empty(), "a memory without a name");
        for (const ConfigSetting& setting : memory.settings) {
            VELMORA_FUZZ_CHECK(!setting.name.empty() && setting.mask != 0, "a setting without name or mask");
            VELMORA_FUZZ_CHECK(((setting.mask >> setting.shift) & 1u) == 1u, setting.name + ": shift off its mask");
            std::set<std::uint32_t> numbers;
            for (const ConfigValue& value : setting.values) {
                VELMORA_FUZZ_CHECK(value.number <= setting.Largest(), setting.name + ": a value beyond its mask");
                VELMORA_FUZZ_CHECK(numbers.insert(value.number).second, setting.name + ": a value twice");
            }
        }
    }

    for (std::uint32_t bytes = 1; bytes <= 4; ++bytes) {
        if (const std::optional<std::uint32_t> value = ParseByteList(text, bytes); value && bytes < 4)
            VELMORA_FUZZ_CHECK(*value < (1u << (8 * bytes)), "a value larger than its bytes");
    }
    return 0;
}
