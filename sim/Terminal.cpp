#include "sim/Terminal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <strings.h>

#include "sim/ConfigCommand.h"
#include "sim/FactoryValues.h"

namespace velmora::sim {

namespace {

// avrdude 7.3's terminal commands in its own order (term.c), for matching a
// command by the beginning of its name as it does.
constexpr std::array<std::string_view, 28> kCommands{
    "dump",  "read",  "write", "save",  "flush", "abort",   "erase",   "pgerase", "config", "factory",
    "regfile", "include", "sig", "part", "send", "parms", "vtarg", "varef",  "fosc",   "sck",
    "spi",   "pgm",   "verbose", "quell", "help", "?",       "quit",    "q"};

std::vector<std::string> Words(std::string_view line)
{
    line = line.substr(0, line.find('#'));
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The command a word names: the one that is the word or alone begins with it.
std::vector<std::string_view> CommandsNamed(std::string_view word)
{
    std::vector<std::string_view> found;
    for (std::string_view command : kCommands) {
        if (word.size() > command.size() ||
            strncasecmp(command.data(), word.data(), word.size()) != 0)
            continue;
        if (word.size() == command.size())
            return {command};
        found.push_back(command);
    }
    return found;
}

// What a new chip of the -p part holds in a memory, for the factory values
// in `config`'s headers.
std::optional<std::uint32_t> FactoryValue(const PartEntry& part, const MemoryRef& memory)
{
    std::vector<std::uint8_t> bytes;
    if (memory.area == MemoryArea::Fuses) {
        const ModernChip* chip = FindModernChip(part.id);
        if (chip == nullptr)
            return std::nullopt;
        for (std::size_t i = 0; i < memory.size; ++i) {
            const std::size_t at = static_cast<std::size_t>(memory.index) + i;
            bytes.push_back(at < chip->fuses.size() ? chip->fuses[at] : 0xFF);
        }
    } else {
        bytes = FactoryContents(part.id, memory.index, memory.size);
    }
    return MemoryValue(bytes);
}

OpResult RunConfig(Session& session, const std::vector<std::string>& words)
{
    const std::span<const ConfigItem> items = ConfigItemsOf(session.part.desc);
    if (items.empty()) {
        session.err << "avrdude-sim: the terminal's config is not simulated for "
                    << session.part.desc << "\n";
        return OpResult::Failed;
    }
    ConfigMemories memories;
    memories.read = [&session](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
        const std::optional<MemoryRef> memory = LocateMemory(session.part, name);
        if (!memory)
            return std::nullopt;
        const std::span<const std::uint8_t> bytes = std::as_const(session.chip).Bytes(*memory);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    memories.write = [&session](std::string_view name, const std::vector<std::uint8_t>& bytes) {
        if (const std::optional<MemoryRef> memory = LocateMemory(session.part, name)) {
            const std::span<std::uint8_t> kept = session.chip.Bytes(*memory);
            std::copy_n(bytes.begin(), std::min(bytes.size(), kept.size()), kept.begin());
            session.chipChanged = true;
        }
    };
    memories.factory = [&session](std::string_view name) -> std::optional<std::uint32_t> {
        const std::optional<MemoryRef> memory = LocateMemory(session.part, name);
        return memory ? FactoryValue(session.part, *memory) : std::nullopt;
    };
    const ConfigOutput output{session.out, session.err, session.texts.warningPrefix,
                              session.texts.errorPrefix};
    const bool done = RunConfigCommand(items, words, session.part.desc, memories, output);
    session.out.flush();
    return done ? OpResult::Done : OpResult::Failed;
}

}  // namespace

OpResult RunTerminalLine(Session& session, std::string_view line)
{
    std::vector<std::string> words = Words(line);
    if (words.empty())
        return OpResult::Done;
    const std::vector<std::string_view> commands = CommandsNamed(words.front());
    if (commands.size() != 1) {
        session.err << session.texts.errorPrefix << "(cmd) command " << words.front() << " is "
                    << (commands.empty() ? "invalid" : "ambiguous");
        char separator = ':';
        for (std::string_view command : commands) {
            session.err << separator << " " << command;
            separator = ',';
        }
        session.err << "\n";
        return OpResult::Failed;
    }
    if (commands.front() != "config") {
        session.err << "avrdude-sim: the terminal command " << commands.front()
                    << " is not simulated\n";
        return OpResult::Failed;
    }
    words.erase(words.begin());
    return RunConfig(session, words);
}

}  // namespace velmora::sim
