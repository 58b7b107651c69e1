#include "tool/BootSectionTrap.h"

#include <cstdio>

namespace velmora {

namespace {

// Flash addresses as the data sheets and avrdude write them: 0x7E00, 0x3E000.
[[nodiscard]] std::string Address(std::uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
    return text;
}

}  // namespace

std::optional<std::uint32_t> BootLoaderWriteLimit(const ProgrammerDetails* programmer, const PartDetails* part)
{
    if (programmer == nullptr || part == nullptr || !programmer->IsBootLoader())
        return std::nullopt;
    return part->LowestBootStart();
}

std::optional<BootSectionReach> ReachIntoBootSection(const std::uint8_t* bytes, std::int32_t length,
                                                     std::uint32_t bootStart)
{
    if (bytes == nullptr || length <= 0 || static_cast<std::uint32_t>(length) <= bootStart)
        return std::nullopt;
    std::optional<BootSectionReach> reach;
    for (std::uint32_t i = bootStart; i < static_cast<std::uint32_t>(length); ++i) {
        if (bytes[i] == 0xFF)
            continue;
        if (!reach)
            reach = BootSectionReach{bootStart, i, i};
        reach->last = i;
    }
    return reach;
}

std::string BootSectionQuestion(const BootSectionReach& reach, const std::string& partName,
                                const std::string& programmer)
{
    const std::string start = Address(reach.bootStart);
    const std::string below = reach.bootStart > 0 ? Address(reach.bootStart - 1) : start;
    return "The Flash buffer reaches into the boot section: it holds bytes other than 0xFF from " +
           Address(reach.first) + " to " + Address(reach.last) + ", and the boot section of the " + partName +
           " can start as low as " + start + ".\n" + "The programmer " + programmer +
           " is a boot loader on the chip. A write over its own section can silence it for good; only an ISP "
           "programmer brings it back. (A Flash read through a boot loader gives the loader's own bytes too.)\n\n" +
           kWriteBelowBootSection + ": only 0x0000 to " + below +
           " is written and verified; the buffer's bytes from " + start + " on are not written.\n" + kDoNotWrite +
           ": the chip stays as it is.";
}

}  // namespace velmora
