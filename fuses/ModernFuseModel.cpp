#include "fuses/ModernFuseModel.h"

#include <algorithm>
#include <cstdio>

#include "base/HexDigits.h"

namespace velmora {

namespace {

// Fuse and lock memories of more than four bytes are not bytes to edit.
constexpr std::uint32_t kMaxBytes = 4;

[[nodiscard]] std::uint32_t MaskOfSize(std::uint32_t size)
{
    return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1u;
}

}  // namespace

std::string HexValue(std::uint32_t value, std::uint32_t size)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", static_cast<int>(2 * std::clamp<std::uint32_t>(size, 1, kMaxBytes)),
                  static_cast<unsigned>(value & MaskOfSize(size)));
    return text;
}

std::string ByteListText(std::uint32_t value, std::uint32_t size)
{
    std::string text;
    for (std::uint32_t i = 0; i < std::clamp<std::uint32_t>(size, 1, kMaxBytes); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
        if (!text.empty())
            text += ",";
        text += byte;
    }
    return text;
}

std::optional<std::uint32_t> ParseByteList(std::string_view text, std::uint32_t size)
{
    if (size == 0 || size > kMaxBytes)
        return std::nullopt;
    std::uint32_t value = 0;
    std::uint32_t count = 0;
    std::size_t at = 0;
    auto skipSeparators = [&] {
        while (at < text.size() && (text[at] == ',' || text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                                    text[at] == '\n'))
            ++at;
    };
    skipSeparators();
    while (at < text.size()) {
        if (text.compare(at, 2, "0x") != 0 && text.compare(at, 2, "0X") != 0)
            return std::nullopt;
        at += 2;
        unsigned byte = 0;
        int digits = 0;
        while (at < text.size() && HexDigitValue(text[at]) >= 0) {
            byte = byte * 16 + static_cast<unsigned>(HexDigitValue(text[at]));
            ++at;
            if (++digits > 2)
                return std::nullopt;
        }
        if (digits == 0 || count == size)
            return std::nullopt;
        value |= static_cast<std::uint32_t>(byte) << (8 * count);
        ++count;
        if (at < text.size() && text[at] != ',' && text[at] != ' ' && text[at] != '\t' && text[at] != '\r' &&
            text[at] != '\n')
            return std::nullopt;
        skipSeparators();
    }
    if (count != size)
        return std::nullopt;
    return value;
}

std::uint32_t ModernFuse::AllBits() const { return MaskOfSize(memory.size); }

bool ModernFuse::SettingChanged(std::size_t setting) const
{
    if (!read || setting >= settings.size())
        return false;
    return settings[setting].ValueIn(edited) != settings[setting].ValueIn(*read);
}

LockChoice ModernLock::Choice() const
{
    if (values && edited == values->unlocked)
        return LockChoice::Unlocked;
    if (values && edited == values->locked)
        return LockChoice::Locked;
    return LockChoice::AsRead;
}

std::vector<LockChoice> ModernLock::Choices() const
{
    std::vector<LockChoice> choices;
    if (!read)
        return choices;
    if (values) {
        choices.push_back(LockChoice::Unlocked);
        choices.push_back(LockChoice::Locked);
    }
    if (!values || (*read != values->unlocked && *read != values->locked))
        choices.push_back(LockChoice::AsRead);
    return choices;
}

std::string MemoryChange::Text() const { return name + " " + HexValue(before, size) + " -> " + HexValue(after, size); }

std::string MemoryChange::WriteArgument() const { return "-U " + memory + ":w:" + ByteListText(after, size) + ":m"; }

ModernFuseModel::ModernFuseModel(const PartDetails& part, const ConfigScript& toolSettings)
    : partId_(part.Id()), partDesc_(part.desc), family_(FamilyOf(part))
{
    for (const ConfMemory& memory : part.fuses) {
        if (memory.size == 0 || memory.size > kMaxBytes)
            continue;
        ModernFuse fuse;
        fuse.memory = memory;
        std::vector<std::string> names = memory.aliases;
        names.push_back(memory.name);
        if (const ConfigMemory* block = toolSettings.Find(names); block != nullptr && !block->lock) {
            for (const ConfigSetting& setting : block->settings) {
                if ((setting.mask & ~fuse.AllBits()) == 0)
                    fuse.settings.push_back(setting);
            }
        }
        fuse.settingsFromTool = !fuse.settings.empty();
        namesFromTool_ = namesFromTool_ || fuse.settingsFromTool;
        if (!fuse.settingsFromTool)
            fuse.settings = GuardedSettings(family_, memory);
        fuses_.push_back(std::move(fuse));
    }
    if (const ConfMemory* lock = part.Lock(); lock != nullptr && lock->size > 0 && lock->size <= kMaxBytes)
        lock_ = ModernLock{*lock, std::nullopt, 0, std::nullopt};
}

std::vector<const ConfMemory*> ModernFuseModel::Memories() const
{
    std::vector<const ConfMemory*> memories;
    for (const ModernFuse& fuse : fuses_)
        memories.push_back(&fuse.memory);
    if (lock_)
        memories.push_back(&lock_->memory);
    return memories;
}

void ModernFuseModel::SetRead(const std::string& memory, std::optional<std::uint32_t> value)
{
    for (ModernFuse& fuse : fuses_) {
        if (fuse.memory.name == memory) {
            fuse.read = value;
            fuse.edited = value.value_or(0);
        }
    }
    if (lock_ && lock_->memory.name == memory) {
        lock_->read = value;
        lock_->edited = value.value_or(0);
        lock_->values = value ? LockValuesFor(family_, lock_->memory, *value) : std::nullopt;
    }
}

bool ModernFuseModel::AnyRead() const
{
    const bool fuseRead = std::any_of(fuses_.begin(), fuses_.end(), [](const ModernFuse& fuse) { return fuse.read; });
    return fuseRead || (lock_ && lock_->read);
}

bool ModernFuseModel::SetBit(std::size_t fuse, int bit, bool one)
{
    if (fuse >= fuses_.size() || !fuses_[fuse].read || bit < 0 || bit >= static_cast<int>(8 * fuses_[fuse].memory.size))
        return false;
    const std::uint32_t mask = 1u << bit;
    fuses_[fuse].edited = one ? (fuses_[fuse].edited | mask) : (fuses_[fuse].edited & ~mask);
    return true;
}

bool ModernFuseModel::SetSetting(std::size_t fuse, std::size_t setting, std::uint32_t value)
{
    if (fuse >= fuses_.size() || !fuses_[fuse].read || setting >= fuses_[fuse].settings.size())
        return false;
    ModernFuse& target = fuses_[fuse];
    const ConfigSetting& s = target.settings[setting];
    if (value > s.Largest() || (!s.values.empty() && s.Value(value) == nullptr &&
                                value != s.ValueIn(*target.read)))
        return false;
    target.edited = (target.edited & ~s.mask) | ((value << s.shift) & s.mask);
    return true;
}

bool ModernFuseModel::SetLock(LockChoice choice)
{
    if (!lock_ || !lock_->read)
        return false;
    const std::vector<LockChoice> offered = lock_->Choices();
    if (std::find(offered.begin(), offered.end(), choice) == offered.end())
        return false;
    switch (choice) {
    case LockChoice::Unlocked:
        lock_->edited = lock_->values->unlocked;
        break;
    case LockChoice::Locked:
        lock_->edited = lock_->values->locked;
        break;
    case LockChoice::AsRead:
        lock_->edited = *lock_->read;
        break;
    }
    return true;
}

void ModernFuseModel::RevertEdits()
{
    for (ModernFuse& fuse : fuses_)
        fuse.edited = fuse.read.value_or(0);
    if (lock_)
        lock_->edited = lock_->read.value_or(0);
}

std::vector<MemoryChange> ModernFuseModel::Changes() const
{
    std::vector<MemoryChange> changes;
    for (const ModernFuse& fuse : fuses_) {
        if (fuse.Changed())
            changes.push_back(MemoryChange{fuse.memory.name, fuse.memory.CommonName(), fuse.memory.size, *fuse.read,
                                           fuse.edited});
    }
    if (lock_ && lock_->Changed())
        changes.push_back(MemoryChange{lock_->memory.name, lock_->memory.CommonName(), lock_->memory.size,
                                       *lock_->read, lock_->edited});
    return changes;
}

}  // namespace velmora
