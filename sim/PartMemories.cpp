#include "sim/PartMemories.h"

#include <vector>

#include "sim/ModernChips.h"

namespace velmora::sim {

namespace {

// Every memory of the part with its other names, in catalog order.
struct Candidate {
    MemoryRef ref;
    const std::vector<std::string>* aliases = nullptr;
};

bool IsFuseOrLockIndex(int index) { return index >= kLock && index <= kLfuse; }

std::vector<Candidate> CandidatesOf(const PartEntry& part)
{
    std::vector<Candidate> candidates;
    for (int i = 0; i < kMemoryCount; ++i) {
        if (part.memories[i] == 0)
            continue;
        MemoryRef ref;
        ref.name = ref.shown = std::string(kMemoryNames[i]);
        ref.area = MemoryArea::Record;
        ref.index = i;
        ref.size = CatalogMemorySize(part.memories, i);
        ref.fuseOrLock = IsFuseOrLockIndex(i);
        candidates.push_back({std::move(ref), nullptr});
    }
    for (const FuseMemory& fuse : part.fuses) {
        MemoryRef ref;
        ref.name = fuse.name;
        ref.shown = fuse.aliases.empty() ? fuse.name : fuse.name + "/" + fuse.aliases.front();
        ref.area = MemoryArea::Fuses;
        ref.index = fuse.number;
        ref.size = fuse.size;
        ref.fuseOrLock = true;
        candidates.push_back({std::move(ref), &fuse.aliases});
    }
    const ModernChip* chip = FindModernChip(part.id);
    if (!part.fuses.empty() && chip != nullptr && !chip->fuses.empty()) {
        MemoryRef ref;
        ref.name = ref.shown = "fuses";
        ref.area = MemoryArea::Fuses;
        ref.index = 0;
        ref.size = chip->fuses.size();
        ref.fuseOrLock = true;
        candidates.push_back({std::move(ref), nullptr});
    }
    return candidates;
}

// The one name among `names` that is `wanted` or alone begins with it.
template <class NameOf>
const Candidate* FindByName(const std::vector<Candidate>& candidates, std::string_view wanted,
                            NameOf namesOf)
{
    const Candidate* match = nullptr;
    int matches = 0;
    for (const Candidate& candidate : candidates) {
        for (const std::string& name : namesOf(candidate)) {
            if (!name.starts_with(wanted))
                continue;
            if (name.size() == wanted.size())
                return &candidate;
            match = &candidate;
            ++matches;
        }
    }
    return matches == 1 ? match : nullptr;
}

}  // namespace

std::size_t CatalogMemorySize(const PartMemoryInfo& memories, int index)
{
    const std::uint32_t word = memories[index];
    if (word == kUnreadableSize)
        return 0;
    return word & kSizeMask;
}

std::optional<MemoryRef> LocateMemory(const PartEntry& part, std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    const std::vector<Candidate> candidates = CandidatesOf(part);
    const Candidate* found = FindByName(candidates, name, [](const Candidate& c) {
        return std::vector<std::string>{c.ref.name};
    });
    if (found == nullptr) {
        found = FindByName(candidates, name, [](const Candidate& c) {
            return c.aliases != nullptr ? *c.aliases : std::vector<std::string>{};
        });
    }
    if (found == nullptr)
        return std::nullopt;
    return found->ref;
}

bool MemoryKnownToAnyPart(const DeviceCatalog& catalog, std::string_view name)
{
    if (name.empty())
        return false;
    for (const PartEntry& part : catalog.parts) {
        for (const Candidate& candidate : CandidatesOf(part)) {
            if (candidate.ref.name.starts_with(name))
                return true;
            if (candidate.aliases != nullptr)
                for (const std::string& alias : *candidate.aliases)
                    if (alias.starts_with(name))
                        return true;
        }
    }
    return false;
}

}  // namespace velmora::sim
