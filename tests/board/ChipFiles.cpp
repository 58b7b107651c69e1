#include "tests/board/ChipFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/AtomicReplace.h"

namespace velmora::board {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFlashFile = "flash.bin";
constexpr const char* kEepromFile = "eeprom.bin";
constexpr const char* kFusesFile = "fuses.txt";

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteWhole(const fs::path& path, const std::string& bytes)
{
    if (!ReplaceFileAtomically(path.string(), bytes))
        throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> LoadMemory(const fs::path& path, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0xFF);
    if (!fs::exists(path))
        return bytes;
    const std::string kept = ReadWhole(path);
    if (kept.size() != size)
        throw std::runtime_error(path.string() + " is not a memory image of this chip");
    std::copy(kept.begin(), kept.end(), bytes.begin());
    return bytes;
}

}  // namespace

Atmega328p::State ChipFiles::Load() const
{
    Atmega328p::State state;
    state.flash = LoadMemory(folder_ / kFlashFile, Atmega328p::kFlashSize);
    state.eeprom = LoadMemory(folder_ / kEepromFile, Atmega328p::kEepromSize);
    std::istringstream fuses(ReadWhole(folder_ / kFusesFile));
    std::string name;
    std::string value;
    while (fuses >> name >> value) {
        const unsigned long byte = std::stoul(value, nullptr, 16);
        if (byte > 0xFF)
            throw std::runtime_error(kFusesFile + (": " + name + " " + value));
        if (name == "lfuse")
            state.lowFuse = static_cast<std::uint8_t>(byte);
        else if (name == "hfuse")
            state.highFuse = static_cast<std::uint8_t>(byte);
        else if (name == "efuse")
            state.extendedFuse = static_cast<std::uint8_t>(byte);
        else if (name == "lock")
            state.lock = static_cast<std::uint8_t>(byte);
    }
    return state;
}

void ChipFiles::Save(const Atmega328p::State& state) const
{
    WriteWhole(folder_ / kFlashFile, std::string(state.flash.begin(), state.flash.end()));
    WriteWhole(folder_ / kEepromFile, std::string(state.eeprom.begin(), state.eeprom.end()));
    char fuses[96];
    std::snprintf(fuses, sizeof fuses, "lfuse 0x%02x\nhfuse 0x%02x\nefuse 0x%02x\nlock 0x%02x\n",
                  static_cast<unsigned>(state.lowFuse), static_cast<unsigned>(state.highFuse),
                  static_cast<unsigned>(state.extendedFuse), static_cast<unsigned>(state.lock));
    WriteWhole(folder_ / kFusesFile, fuses);
}

void ChipFiles::Forget() const
{
    for (const char* name : {kFlashFile, kEepromFile, kFusesFile})
        fs::remove(folder_ / name);
}

}  // namespace velmora::board
