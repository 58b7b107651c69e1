#include "sim/ChipImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/HexDigits.h"
#include "sim/FactoryValues.h"
#include "sim/FileFormats.h"

namespace velmora::sim {

namespace {

constexpr std::string_view kHeader = "# avrdude-sim: the memories of the simulated chip";

std::optional<std::vector<std::uint8_t>> DecodeHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

int MemoryIndexOf(std::string_view name)
{
    for (int i = 0; i < kMemoryCount; ++i)
        if (kMemoryNames[i] == name)
            return i;
    return -1;
}

}  // namespace

ChipImage ChipImage::Fresh(const PartEntry& chip)
{
    ChipImage image;
    image.chipId_ = chip.id;
    if (const ModernChip* modern = FindModernChip(chip.id)) {
        image.fuses_.assign(modern->fuses.begin(), modern->fuses.end());
    } else {
        // A part of today's layout the table does not know still keeps what
        // is written to its fuses; they start erased.
        std::size_t end = 0;
        for (const FuseMemory& fuse : chip.fuses)
            end = std::max(end, static_cast<std::size_t>(fuse.number) + fuse.size);
        image.fuses_.assign(end, 0xFF);
    }
    for (int i = 0; i < kMemoryCount; ++i) {
        const std::size_t size = CatalogMemorySize(chip.memories, i);
        if (i == kSignature) {
            // A real chip answers with as many bytes as are asked; the first
            // three are its signature.
            image.memories_[i].assign(size, 0xFF);
            const Signature signature = chip.signature.value_or(Signature{0, 0, 0});
            for (std::size_t b = 0; b < size && b < signature.size(); ++b)
                image.memories_[i][b] = signature[b];
        } else {
            image.memories_[i] = FactoryContents(chip.id, i, size);
        }
    }
    return image;
}

void ChipImage::Erase(bool unlocking)
{
    const ModernChip* modern = FindModernChip(chipId_);
    const bool keepEeprom = modern != nullptr && modern->eepromSavedWhile &&
                            Holds(*modern->eepromSavedWhile) &&
                            !(unlocking && modern->unlockingEraseClearsEeprom);
    for (int index : {kFlash, kEeprom, kLock, kLockbits}) {
        std::vector<std::uint8_t>& memory = memories_[index];
        if (index == kEeprom && keepEeprom)
            continue;
        std::fill(memory.begin(), memory.end(), 0xFF);
        if (modern != nullptr && (index == kLock || index == kLockbits))
            for (std::size_t i = 0; i < memory.size() && i < modern->unlocked.size(); ++i)
                memory[i] = modern->unlocked[i];
    }
}

std::span<std::uint8_t> ChipImage::Bytes(const MemoryRef& memory)
{
    std::vector<std::uint8_t>& bytes =
        memory.area == MemoryArea::Record ? memories_[memory.index] : fuses_;
    const std::size_t start = memory.area == MemoryArea::Record
                                  ? 0
                                  : std::min(static_cast<std::size_t>(memory.index), bytes.size());
    return std::span<std::uint8_t>(bytes).subspan(start, std::min(memory.size, bytes.size() - start));
}

std::span<const std::uint8_t> ChipImage::Bytes(const MemoryRef& memory) const
{
    return const_cast<ChipImage*>(this)->Bytes(memory);
}

bool ChipImage::Holds(const FuseField& field) const
{
    std::uint16_t value = 0;
    if (field.fuse < 0) {
        const std::vector<std::uint8_t>& fuse = memories_[kFuse];
        value = fuse.empty() ? 0xFF : fuse[0];
    } else {
        const auto at = static_cast<std::size_t>(field.fuse);
        const std::uint16_t low = at < fuses_.size() ? fuses_[at] : 0xFF;
        const std::uint16_t high = at + 1 < fuses_.size() ? fuses_[at + 1] : 0xFF;
        value = static_cast<std::uint16_t>(low | (high << 8));
    }
    return (value & field.mask) == field.value;
}

std::string ChipImage::Serialize() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(kHeader);
    text += "\nchip=" + chipId_ + "\n";
    for (int i = 0; i < kMemoryCount; ++i) {
        if (i == kSignature || memories_[i].empty())
            continue;
        std::size_t used = memories_[i].size();
        // Erased bytes at the end are not kept: a fresh 256 KiB Flash is one line.
        if (i == kFlash || i == kEeprom)
            while (used > 0 && memories_[i][used - 1] == 0xFF)
                --used;
        text += std::string(kMemoryNames[i]) + "=";
        for (std::size_t b = 0; b < used; ++b) {
            text += kDigits[memories_[i][b] >> 4];
            text += kDigits[memories_[i][b] & 0x0F];
        }
        text += "\n";
    }
    if (!fuses_.empty()) {
        text += "fuses=";
        for (std::uint8_t byte : fuses_) {
            text += kDigits[byte >> 4];
            text += kDigits[byte & 0x0F];
        }
        text += "\n";
    }
    return text;
}

std::optional<ChipImage> ChipImage::Deserialize(std::string_view text, const PartEntry& chip,
                                                std::string& problem)
{
    ChipImage image = Fresh(chip);
    bool chipSeen = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        std::string_view line = TakeLine(text);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem = "line " + std::to_string(lineNumber) + " has no \"=\"";
            return std::nullopt;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "chip") {
            if (value != chip.id) {
                problem = "it holds the chip \"" + std::string(value) + "\"";
                return std::nullopt;
            }
            chipSeen = true;
            continue;
        }
        const int index = MemoryIndexOf(key);
        if (key == "fuses" && !image.fuses_.empty()) {
            std::optional<std::vector<std::uint8_t>> bytes = DecodeHex(value);
            if (!bytes || bytes->size() != image.fuses_.size()) {
                problem = "line " + std::to_string(lineNumber) + " holds no fuse area";
                return std::nullopt;
            }
            image.fuses_ = *bytes;
            continue;
        }
        if (index < 0 || index == kSignature) {
            problem = "line " + std::to_string(lineNumber) + " names no memory";
            return std::nullopt;
        }
        std::optional<std::vector<std::uint8_t>> bytes = DecodeHex(value);
        if (!bytes) {
            problem = "line " + std::to_string(lineNumber) + " holds no hex bytes";
            return std::nullopt;
        }
        // The catalog may have changed since the file was written: keep what
        // fits the memory as the catalog now has it.
        std::vector<std::uint8_t>& memory = image.memories_[index];
        for (std::size_t b = 0; b < memory.size(); ++b)
            memory[b] = b < bytes->size() ? (*bytes)[b] : 0xFF;
    }
    if (!chipSeen) {
        problem = "it names no chip";
        return std::nullopt;
    }
    return image;
}

ChipImage LoadChipImage(const std::filesystem::path& file, const PartEntry& chip,
                        std::vector<std::string>& warnings)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return ChipImage::Fresh(chip);
    std::ostringstream text;
    text << in.rdbuf();
    std::string problem;
    std::optional<ChipImage> image = ChipImage::Deserialize(text.str(), chip, problem);
    if (image)
        return *image;
    // Another chip on the board is a new chip; only damage is worth a word.
    if (problem.rfind("it holds the chip", 0) != 0)
        warnings.push_back("avrdude-sim: " + file.filename().string() + " is not usable (" +
                           problem + "); the chip starts fresh");
    return ChipImage::Fresh(chip);
}

bool SaveChipImage(const std::filesystem::path& file, const ChipImage& image, std::string& error)
{
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
            return false;
        }
        out << image.Serialize();
        if (!out.flush()) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code failure;
    std::filesystem::rename(temporary, file, failure);
    if (failure) {
        error = "cannot replace " + file.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace velmora::sim
