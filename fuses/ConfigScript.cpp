#include "fuses/ConfigScript.h"

#include <algorithm>
#include <optional>

#include "base/HexDigits.h"

namespace velmora {

namespace {

// What a sane answer holds at most; more is not an answer to this question.
constexpr std::size_t kMaxMemories = 32;
constexpr std::size_t kMaxSettings = 64;
constexpr std::size_t kMaxValues = 256;

[[nodiscard]] std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A number at the start of `text` ("197", "0x5cc5c55c"); `text` then begins
// after it. Nothing for anything else or for more than 32 bits.
[[nodiscard]] std::optional<std::uint32_t> TakeNumber(std::string_view& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::size_t at = hex ? 2 : 0;
    const int base = hex ? 16 : 10;
    std::uint64_t value = 0;
    const std::size_t first = at;
    while (at < text.size()) {
        const int digit = DigitValue(text[at], base);
        if (digit < 0)
            break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
        ++at;
    }
    if (at == first)
        return std::nullopt;
    text.remove_prefix(at);
    return static_cast<std::uint32_t>(value);
}

[[nodiscard]] bool IsNumber(std::string_view text)
{
    std::string_view rest = text;
    return TakeNumber(rest).has_value() && rest.empty();
}

[[nodiscard]] int LowestBit(std::uint32_t mask)
{
    int shift = 0;
    while (shift < 32 && ((mask >> shift) & 1u) == 0)
        ++shift;
    return shift;
}

[[nodiscard]] std::vector<std::string> SplitNames(std::string_view names)
{
    std::vector<std::string> out;
    while (!names.empty()) {
        const std::size_t slash = names.find('/');
        const std::string_view name = names.substr(0, slash);
        if (!name.empty())
            out.emplace_back(name);
        names = slash == std::string_view::npos ? std::string_view() : names.substr(slash + 1);
    }
    return out;
}

class ScriptReader {
public:
    void Line(std::string_view line)
    {
        line = Trim(line);
        if (line.starts_with("# Fuse ")) {
            Header(line.substr(7), false);
        } else if (line.starts_with("# Lock bits ")) {
            Header(line.substr(12), true);
        } else if (line.starts_with("# Mask ")) {
            Mask(line.substr(7));
        } else if (line.starts_with("config ")) {
            Value(line.substr(7));
        } else if (line.starts_with("# conf ")) {
            Value(line.substr(7));
        }
        // Other lines carry nothing, and may stand anywhere: the tool's
        // warnings go to the same log as its answer.
    }

    ConfigScript Finish()
    {
        for (ConfigMemory& memory : script_.memories) {
            std::erase_if(memory.settings, [](const ConfigSetting& setting) { return setting.name.empty(); });
            for (ConfigSetting& setting : memory.settings) {
                // A setting all of whose values are numbers is one that takes any.
                if (std::all_of(setting.values.begin(), setting.values.end(),
                                [](const ConfigValue& value) { return IsNumber(value.label); }))
                    setting.values.clear();
            }
        }
        std::erase_if(script_.memories, [](const ConfigMemory& memory) { return memory.settings.empty(); });
        return std::move(script_);
    }

private:
    void Header(std::string_view rest, bool lock)
    {
        memory_ = nullptr;
        setting_ = nullptr;
        const std::size_t end = rest.find(" value ");
        if (end == std::string_view::npos || script_.memories.size() >= kMaxMemories)
            return;
        std::vector<std::string> names = SplitNames(Trim(rest.substr(0, end)));
        if (names.empty())
            return;
        script_.memories.push_back(ConfigMemory{std::move(names), lock, {}});
        memory_ = &script_.memories.back();
    }

    void Mask(std::string_view rest)
    {
        if (memory_ == nullptr)
            return;
        const std::optional<std::uint32_t> mask = TakeNumber(rest);
        if (!mask || *mask == 0) {
            setting_ = nullptr;
            return;
        }
        std::string_view description = Trim(rest);
        // "# Mask 0x0f of wdtcfg: watchdog timeout period" repeats the line
        // before it with the memory's name, at -v -v.
        const bool repeat = description.starts_with("of ") && description.find(": ") != std::string_view::npos;
        if (repeat)
            description = description.substr(description.find(": ") + 2);
        if (repeat && setting_ != nullptr && setting_->mask == *mask && setting_->values.empty())
            return;
        if (memory_->settings.size() >= kMaxSettings) {
            setting_ = nullptr;
            return;
        }
        memory_->settings.push_back(ConfigSetting{{}, std::string(description), *mask, LowestBit(*mask), {}});
        setting_ = &memory_->settings.back();
    }

    // "bodlevel=bod_2v6 # 2 = 0b010 = 0x40>>5 (brownout detection at 2.6 V)"
    void Value(std::string_view rest)
    {
        if (setting_ == nullptr)
            return;
        const std::size_t equals = rest.find('=');
        const std::size_t hash = rest.find(" #");
        if (equals == std::string_view::npos || hash == std::string_view::npos || hash < equals)
            return;
        const std::string_view name = Trim(rest.substr(0, equals));
        const std::string_view label = Trim(rest.substr(equals + 1, hash - equals - 1));
        if (name.empty() || label.empty())
            return;
        if (setting_->name.empty())
            setting_->name = std::string(name);
        else if (setting_->name != name)
            return;

        std::string_view comment = Trim(rest.substr(hash + 2));
        const std::optional<std::uint32_t> number = TakeNumber(comment);
        if (!number)
            return;  // "reserved": the chip's value has no name, and is no value of the list
        if (const std::size_t shifted = comment.find(">>"); shifted != std::string_view::npos) {
            std::string_view after = comment.substr(shifted + 2);
            const std::optional<std::uint32_t> shift = TakeNumber(after);
            if (!shift || static_cast<int>(*shift) != setting_->shift)
                return;
        }
        if (setting_->shift >= 32 || ((static_cast<std::uint64_t>(*number) << setting_->shift) & ~static_cast<std::uint64_t>(setting_->mask)) != 0)
            return;

        std::string description;
        const std::size_t open = comment.find(" (");
        const std::size_t close = comment.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
            std::string_view inner = comment.substr(open + 2, close - open - 2);
            if (inner.ends_with(", factory"))
                inner.remove_suffix(9);
            else if (inner == "factory")
                inner = {};
            if (inner != "arbitrary")
                description = std::string(inner);
        }

        auto& values = setting_->values;
        const bool known = std::any_of(values.begin(), values.end(),
                                       [&](const ConfigValue& value) { return value.number == *number; });
        if (known || values.size() >= kMaxValues)
            return;
        values.push_back(ConfigValue{*number, std::string(label), std::move(description)});
    }

    ConfigScript script_;
    ConfigMemory* memory_ = nullptr;
    ConfigSetting* setting_ = nullptr;
};

}  // namespace

const ConfigValue* ConfigSetting::Value(std::uint32_t number) const
{
    for (const ConfigValue& value : values) {
        if (value.number == number)
            return &value;
    }
    return nullptr;
}

const ConfigMemory* ConfigScript::Find(const std::vector<std::string>& names) const
{
    for (const ConfigMemory& memory : memories) {
        for (const std::string& name : memory.names) {
            if (std::find(names.begin(), names.end(), name) != names.end())
                return &memory;
        }
    }
    return nullptr;
}

ConfigScript ParseConfigScript(std::string_view text)
{
    text = text.substr(0, std::min(text.size(), kMaxScriptBytes));
    ScriptReader reader;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        reader.Line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return reader.Finish();
}

}  // namespace velmora
