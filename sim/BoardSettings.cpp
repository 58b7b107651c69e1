#include "sim/BoardSettings.h"

// The settings are plain 8-bit text like every other text of Velmora, so no
// UTF conversion is needed. Debian's SimpleIni keeps the template bodies
// behind SI_IMPLEMENTATION; with them here the tool needs no shared library.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace velmora::sim {

namespace {

constexpr const char* kSection = "board";

std::string Trim(std::string_view text)
{
    const auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool ParseYesNo(const char* key, const std::string& value, bool fallback,
                std::vector<std::string>& warnings)
{
    const std::string word = Lower(Trim(value));
    if (word == "yes" || word == "true" || word == "on" || word == "1")
        return true;
    if (word == "no" || word == "false" || word == "off" || word == "0")
        return false;
    warnings.push_back(std::string("avrdude-sim: ") + kBoardSettingsFile + ": " + key + "=" +
                       value + " is neither yes nor no; using " + (fallback ? "yes" : "no"));
    return fallback;
}

}  // namespace

BoardSettings ParseBoardSettings(std::string_view iniText, std::vector<std::string>& warnings)
{
    BoardSettings board;
    CSimpleIniA ini;
    ini.SetUnicode(false);
    if (ini.LoadData(iniText.data(), iniText.size()) < 0) {
        warnings.push_back(std::string("avrdude-sim: ") + kBoardSettingsFile +
                           " cannot be read; using the default board");
        return board;
    }

    if (const char* chip = ini.GetValue(kSection, "chip", nullptr)) {
        std::string id = Trim(chip);
        if (!id.empty())
            board.chip = id;
    }
    if (const char* ports = ini.GetValue(kSection, "ports", nullptr)) {
        board.ports.clear();
        std::stringstream list{std::string(ports)};
        std::string port;
        while (std::getline(list, port, ',')) {
            port = Trim(port);
            if (!port.empty())
                board.ports.push_back(port);
        }
    }
    if (const char* responding = ini.GetValue(kSection, "responding", nullptr))
        board.responding = ParseYesNo("responding", responding, true, warnings);
    if (const char* hang = ini.GetValue(kSection, "hang", nullptr))
        board.hang = ParseYesNo("hang", hang, false, warnings);
    if (const char* delay = ini.GetValue(kSection, "delay", nullptr)) {
        const std::string text = Trim(delay);
        char* end = nullptr;
        const long ms = std::strtol(text.c_str(), &end, 10);
        // An hour per operation is far past Velmora's time limit already.
        if (text.empty() || *end != '\0' || ms < 0 || ms > 3600000) {
            warnings.push_back(std::string("avrdude-sim: ") + kBoardSettingsFile + ": delay=" +
                               delay + " is not a number of milliseconds; using 0");
        } else {
            board.delayMs = static_cast<int>(ms);
        }
    }
    if (const char* dialect = ini.GetValue(kSection, "dialect", nullptr)) {
        const std::string name = Lower(Trim(dialect));
        if (const std::optional<Dialect> known = ParseDialectName(name)) {
            board.dialect = *known;
        } else {
            warnings.push_back(std::string("avrdude-sim: ") + kBoardSettingsFile + ": dialect=" +
                               dialect + " is none of classic, 7.1, 8.1; using classic");
        }
    }
    return board;
}

BoardSettings LoadBoardSettings(const std::filesystem::path& folder,
                                std::vector<std::string>& warnings)
{
    std::ifstream in(folder / kBoardSettingsFile, std::ios::binary);
    if (!in)
        return BoardSettings{};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseBoardSettings(text.str(), warnings);
}

bool PortOpens(const BoardSettings& board, std::string_view port)
{
    const std::string wanted = Lower(std::string(port));
    return std::any_of(board.ports.begin(), board.ports.end(),
                       [&](const std::string& p) { return Lower(p) == wanted; });
}

bool PauseOnBoard(int ms, const std::filesystem::path& folder)
{
    using namespace std::chrono;
    constexpr milliseconds kStep{50};
    const auto until = steady_clock::now() + milliseconds(ms < 0 ? 0 : ms);
    while (ms < 0 || steady_clock::now() < until) {
        std::error_code ignored;
        if (!std::filesystem::exists(folder, ignored))
            return false;
        const auto left = duration_cast<milliseconds>(until - steady_clock::now());
        std::this_thread::sleep_for(ms < 0 ? kStep : std::clamp(left, milliseconds(0), kStep));
    }
    return true;
}

}  // namespace velmora::sim
