#include "catalog/PartDetails.h"

#include <algorithm>
#include <cctype>

#include "catalog/ProgModes.h"

namespace velmora {

namespace {

[[nodiscard]] bool SameInAnyCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

[[nodiscard]] bool HasId(const std::vector<std::string>& ids, std::string_view id)
{
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& own) { return SameInAnyCase(own, id); });
}

const std::string kNoId;

}  // namespace

std::string ConfMemory::Caption() const
{
    if (aliases.empty())
        return name;
    std::string caption;
    for (const std::string& alias : aliases) {
        if (!caption.empty())
            caption += "/";
        caption += alias;
    }
    return caption + " (" + name + ")";
}

const std::string& ConfMemory::CommonName() const { return aliases.empty() ? name : aliases.front(); }

bool ConfMemory::IsNamed(std::string_view wanted) const
{
    return name == wanted || std::find(aliases.begin(), aliases.end(), wanted) != aliases.end();
}

int FuseNumber(std::string_view name)
{
    if (name == "lfuse" || name == "fuse")
        return 0;
    if (name == "hfuse")
        return 1;
    if (name == "efuse")
        return 2;
    if (name.size() != 5 || !name.starts_with("fuse"))
        return -1;
    const char digit = name[4];
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit == 'a')
        return 10;
    return -1;
}

bool IsLockMemoryName(std::string_view name) { return name == "lock" || name == "lockbits"; }

const std::string& PartDetails::Id() const { return ids.empty() ? kNoId : ids.front(); }

const ConfMemory* PartDetails::Memory(std::string_view name) const
{
    for (const std::vector<ConfMemory>* list : {&fuses, &locks}) {
        for (const ConfMemory& memory : *list) {
            if (memory.IsNamed(name))
                return &memory;
        }
    }
    return nullptr;
}

const ConfMemory* PartDetails::Fuse(int number) const
{
    for (const ConfMemory& memory : fuses) {
        if (FuseNumber(memory.name) == number)
            return &memory;
    }
    return nullptr;
}

const ConfMemory* PartDetails::Lock() const
{
    for (const ConfMemory& memory : locks) {
        if (memory.name == "lock")
            return &memory;
    }
    return locks.empty() ? nullptr : &locks.front();
}

bool PartDetails::UpdiOrTpi() const { return progModes && IsUpdiOrTpi(*progModes); }

std::optional<std::uint32_t> PartDetails::LowestBootStart() const
{
    // avrdude guesses a boot loader's start the same way (avrcache.c,
    // guessBootStart): the smallest section doubled for each further one.
    // A count past 16 doubles out of any Flash there is.
    if (bootSections == 0 || bootSections > 16 || bootSectionSize == 0 || flashSize == 0)
        return std::nullopt;
    const std::uint64_t largest = std::uint64_t{bootSectionSize} << (bootSections - 1);
    if (largest >= flashSize)
        return std::nullopt;
    return static_cast<std::uint32_t>(flashSize - largest);
}

const std::string& ProgrammerDetails::Id() const { return ids.empty() ? kNoId : ids.front(); }

bool ProgrammerDetails::IsBootLoader() const { return progModes && velmora::IsBootLoader(*progModes); }

const PartDetails* ConfDetails::FindPart(std::string_view id) const
{
    if (id.empty())
        return nullptr;
    for (const PartDetails& part : parts) {
        if (HasId(part.ids, id))
            return &part;
    }
    for (const PartDetails& part : parts) {
        if (SameInAnyCase(part.desc, id))
            return &part;
    }
    return nullptr;
}

const ProgrammerDetails* ConfDetails::FindProgrammer(std::string_view id) const
{
    if (id.empty())
        return nullptr;
    for (const ProgrammerDetails& programmer : programmers) {
        if (HasId(programmer.ids, id))
            return &programmer;
    }
    return nullptr;
}

}  // namespace velmora
