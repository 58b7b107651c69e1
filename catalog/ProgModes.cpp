#include "catalog/ProgModes.h"

#include <array>
#include <utility>

#include "catalog/ConfScanner.h"

namespace velmora {

namespace {

constexpr std::array<std::pair<std::string_view, ProgMode>, 13> kModeNames = {{
    {"PM_SPM", kPmSpm},
    {"PM_TPI", kPmTpi},
    {"PM_ISP", kPmIsp},
    {"PM_PDI", kPmPdi},
    {"PM_UPDI", kPmUpdi},
    {"PM_HVSP", kPmHvsp},
    {"PM_HVPP", kPmHvpp},
    {"PM_debugWIRE", kPmDebugWire},
    {"PM_JTAG", kPmJtag},
    {"PM_JTAGmkI", kPmJtagMkI},
    {"PM_XMEGAJTAG", kPmXmegaJtag},
    {"PM_AVR32JTAG", kPmAvr32Jtag},
    {"PM_aWire", kPmAwire},
}};

[[nodiscard]] std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == ';'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::uint32_t> ParseProgModes(std::string_view value)
{
    std::uint32_t modes = 0;
    bool any = false;
    while (!value.empty()) {
        const std::size_t bar = value.find('|');
        const std::string_view word = Trimmed(value.substr(0, bar));
        value = bar == std::string_view::npos ? std::string_view() : value.substr(bar + 1);
        if (word.empty())
            continue;
        bool named = false;
        for (const auto& [name, mode] : kModeNames) {
            if (word == name) {
                modes |= mode;
                named = true;
                break;
            }
        }
        if (!named && word.front() >= '0' && word.front() <= '9') {
            const std::int32_t number = ConfIntegerValue(word);
            if (number >= 0) {
                modes |= static_cast<std::uint32_t>(number);
                named = true;
            }
        }
        any = any || named;
    }
    if (!any)
        return std::nullopt;
    return modes;
}

std::string ProgModesText(std::uint32_t modes)
{
    std::string text;
    for (const auto& [name, mode] : kModeNames) {
        if ((modes & mode) == 0)
            continue;
        if (!text.empty())
            text += " | ";
        text += name;
    }
    return text;
}

bool IsUpdiOrTpi(std::uint32_t modes) { return (modes & (kPmUpdi | kPmTpi)) != 0; }

bool IsBootLoader(std::uint32_t modes) { return modes == kPmSpm; }

}  // namespace velmora
