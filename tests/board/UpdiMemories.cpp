#include "tests/board/UpdiMemories.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/AtomicReplace.h"

namespace velmora::board {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPartFile = "part";

struct MemoryFile {
    Region region;
    const char* name;
};
constexpr MemoryFile kFiles[] = {
    {Region::Flash, "flash.bin"},   {Region::Eeprom, "eeprom.bin"}, {Region::UserRow, "userrow.bin"},
    {Region::Fuses, "fuses.bin"},   {Region::Lock, "lock.bin"},
};

std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Within(const MemoryArea& area, std::uint32_t address) { return address - area.base < area.size; }

// What a fresh chip's signature row holds beyond the signature: a serial
// number and calibration bytes no real chip needs to match (the tool only
// prints them), the rest erased.
std::vector<std::uint8_t> SignatureRow(const UpdiPart& part)
{
    std::vector<std::uint8_t> row(part.sigRow.size, 0xFF);
    std::copy(part.signature.begin(), part.signature.end(), row.begin());
    for (std::size_t i = 3; i < 0x20 && i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(0x30 + i);
    return row;
}

}  // namespace

Region RegionAt(const UpdiPart& part, std::uint32_t address, std::uint32_t& offset)
{
    // The lock byte of the tinyAVR and megaAVR lies just past the fuses,
    // inside the FUSE peripheral's 16 bytes; it is looked up first.
    const std::pair<const MemoryArea*, Region> areas[] = {
        {&part.lock, Region::Lock},       {&part.fuses, Region::Fuses},     {&part.sigRow, Region::SigRow},
        {&part.userRow, Region::UserRow}, {&part.eeprom, Region::Eeprom},   {&part.flash, Region::Flash},
    };
    for (const auto& [area, region] : areas) {
        if (Within(*area, address)) {
            offset = address - area->base;
            return region;
        }
    }
    if (address - part.nvmctrlBase < 0x10) {
        offset = address - part.nvmctrlBase;
        return Region::Nvmctrl;
    }
    offset = 0;
    return Region::Other;
}

UpdiMemories::UpdiMemories(const UpdiPart& part)
    : part_(&part),
      flash_(part.flash.size, 0xFF),
      eeprom_(part.eeprom.size, 0xFF),
      userRow_(part.userRow.size, 0xFF),
      fuses_(part.factoryFuses),
      lock_(part.unlocked),
      sigRow_(SignatureRow(part))
{
}

UpdiMemories UpdiMemories::Load(const UpdiPart& part, const fs::path& folder)
{
    UpdiMemories memories(part);
    const fs::path partFile = folder / kPartFile;
    if (!fs::exists(partFile))
        return memories;
    std::vector<std::uint8_t> kept = ReadBytes(partFile);
    std::string keptPart(kept.begin(), kept.end());
    while (!keptPart.empty() && (keptPart.back() == '\n' || keptPart.back() == '\r'))
        keptPart.pop_back();
    if (keptPart != part.id)
        throw std::runtime_error(folder.string() + " holds the memories of a " + keptPart + ", not of a " +
                                 part.id + "; start with --fresh to replace them");
    for (const MemoryFile& file : kFiles) {
        std::vector<std::uint8_t>& memory = memories.Of(file.region);
        const fs::path path = folder / file.name;
        if (!fs::exists(path))
            continue;
        std::vector<std::uint8_t> bytes = ReadBytes(path);
        if (bytes.size() != memory.size())
            throw std::runtime_error(path.string() + " holds " + std::to_string(bytes.size()) + " bytes, the " +
                                     part.id + " has " + std::to_string(memory.size()) +
                                     "; start with --fresh to replace it");
        memory = std::move(bytes);
    }
    return memories;
}

void UpdiMemories::Save(const fs::path& folder) const
{
    auto save = [&folder](const char* name, std::string_view bytes) {
        if (!ReplaceFileAtomically((folder / name).string(), bytes))
            throw std::runtime_error("cannot write " + (folder / name).string());
    };
    for (const MemoryFile& file : kFiles) {
        const std::vector<std::uint8_t>& memory = Of(file.region);
        save(file.name, {reinterpret_cast<const char*>(memory.data()), memory.size()});
    }
    save(kPartFile, part_->id + "\n");
}

void UpdiMemories::Forget(const fs::path& folder)
{
    fs::remove(folder / kPartFile);
    for (const MemoryFile& file : kFiles)
        fs::remove(folder / file.name);
}

std::vector<std::uint8_t>& UpdiMemories::Of(Region region)
{
    return const_cast<std::vector<std::uint8_t>&>(std::as_const(*this).Of(region));
}

const std::vector<std::uint8_t>& UpdiMemories::Of(Region region) const
{
    switch (region) {
    case Region::Flash:
        return flash_;
    case Region::Eeprom:
        return eeprom_;
    case Region::UserRow:
        return userRow_;
    case Region::Fuses:
        return fuses_;
    case Region::Lock:
        return lock_;
    case Region::SigRow:
        return sigRow_;
    case Region::Nvmctrl:
    case Region::Other:
        break;
    }
    return none_;
}

bool UpdiMemories::LockSet() const { return lock_ != part_->unlocked; }

bool UpdiMemories::EepromSave() const { return (fuses_[part_->syscfg0] & 0x01) != 0; }

void UpdiMemories::EraseFlashAndEeprom(bool keepEeprom)
{
    std::fill(flash_.begin(), flash_.end(), 0xFF);
    if (!keepEeprom)
        std::fill(eeprom_.begin(), eeprom_.end(), 0xFF);
}

void UpdiMemories::ClearLock() { lock_ = part_->unlocked; }

}  // namespace velmora::board
