// The settings file: any file text, then a few writes of any texts to the
// keys Velmora uses. Every write succeeds, reads back as written, and leaves
// the other keys with their values and the comment lines in the file.
#include <fuzzer/FuzzedDataProvider.h>

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/Settings.h"
#include "fuzz/FuzzSupport.h"

namespace {

using Key = std::pair<std::string, std::string>;

// Every section and key of the text, as the settings' own reader sees it.
std::set<Key> KeysOf(const std::string& text)
{
    CSimpleIniA ini(/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false);
    ini.SetQuotes(true);
    ini.SetSpaces(false);
    std::set<Key> keys;
    if (ini.LoadData(text) < 0)
        return keys;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    for (const auto& section : sections) {
        CSimpleIniA::TNamesDepend names;
        ini.GetAllKeys(section.pItem, names);
        for (const auto& name : names)
            keys.emplace(section.pItem, name.pItem);
    }
    return keys;
}

// The comment lines of the text, without the blanks around them.
std::vector<std::string> CommentsOf(const std::string& text)
{
    std::vector<std::string> comments;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || (line[first] != ';' && line[first] != '#'))
            continue;
        const std::size_t last = line.find_last_not_of(" \t\r");
        comments.push_back(line.substr(first, last - first + 1));
    }
    return comments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace velmora;
    FuzzedDataProvider input(data, size);
    const std::string original = input.ConsumeRandomLengthString(4096);
    const std::string path = fuzz::WriteWorkFile("velmora.ini", original.data(), original.size());
    const std::set<Key> keys = KeysOf(original);

    std::map<Key, std::string> before;
    {
        const SettingsFile settings(path);
        for (const Key& key : keys)
            before[key] = settings.ReadString(key.first, key.second, "\x01missing");
    }

    static const Key kTargets[] = {
        {"Common", "FormHeight"},         {"Common", "FormVertPosition"},    {"Settings", "programmer"},
        {"Settings", "programmername"},   {"Settings", "port"},              {"Settings", "portname"},
        {"Settings", "part"},             {"Settings", "partname"},          {"Settings", "AdditionalParameters"},
        {"DataBuffer", "FlashFileName"},  {"DataBuffer", "EepromFileName"},
    };
    std::map<Key, std::string> written;
    const int writes = input.ConsumeIntegralInRange(1, 4);
    for (int i = 0; i < writes; ++i) {
        const Key& key = kTargets[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kTargets) - 1)];
        std::string value = input.ConsumeRandomLengthString(300);
        // A text box holds one line: line breaks and NUL never reach a write.
        std::erase_if(value, [](char c) { return c == '\n' || c == '\r' || c == '\0'; });
        SettingsFile settings(path);
        VELMORA_FUZZ_CHECK(settings.WriteString(key.first, key.second, value), key.second);
        written[key] = value;
    }

    const SettingsFile after(path);
    for (const auto& [key, value] : written)
        VELMORA_FUZZ_CHECK(after.ReadString(key.first, key.second, "\x01missing") == value,
                           key.first + "/" + key.second + " wrote '" + value + "' read '" +
                               after.ReadString(key.first, key.second, "\x01missing") + "'");
    for (const auto& [key, value] : before) {
        if (written.count(key) == 0)
            VELMORA_FUZZ_CHECK(after.ReadString(key.first, key.second, "\x01missing") == value,
                               key.first + "/" + key.second + " was '" + value + "'");
    }

    const std::string text = fuzz::ReadWorkFile(path);
    for (const std::string& comment : CommentsOf(original))
        VELMORA_FUZZ_CHECK(text.find(comment) != std::string::npos, "lost comment '" + comment + "'");
    return 0;
}
