#include "sim/Dialect.h"

namespace velmora::sim {

extern const DialectTexts kClassicTexts;
extern const DialectTexts kTexts71;
extern const DialectTexts kTexts81;

std::optional<Dialect> ParseDialectName(std::string_view name)
{
    if (name == "classic")
        return Dialect::Classic;
    if (name == "7.1")
        return Dialect::V7_1;
    if (name == "8.1")
        return Dialect::V8_1;
    return std::nullopt;
}

const char* DialectName(Dialect dialect)
{
    switch (dialect) {
    case Dialect::V7_1: return "7.1";
    case Dialect::V8_1: return "8.1";
    case Dialect::Classic: break;
    }
    return "classic";
}

const DialectTexts& TextsOf(Dialect dialect)
{
    switch (dialect) {
    case Dialect::V7_1: return kTexts71;
    case Dialect::V8_1: return kTexts81;
    case Dialect::Classic: break;
    }
    return kClassicTexts;
}

std::string FillText(std::string_view text, const TextFields& fields)
{
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('{', pos);
        if (open == std::string_view::npos) {
            result.append(text.substr(pos));
            break;
        }
        result.append(text.substr(pos, open - pos));
        const std::size_t close = text.find('}', open);
        const std::string_view name =
            close == std::string_view::npos ? std::string_view() : text.substr(open + 1, close - open - 1);
        const std::string* value = nullptr;
        for (const auto& [key, fill] : fields) {
            if (key == name) {
                value = &fill;
                break;
            }
        }
        if (value == nullptr) {
            result.push_back('{');
            pos = open + 1;
            continue;
        }
        result.append(*value);
        pos = close + 1;
    }
    return result;
}

std::string ByteCount(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string ErrorLine(const DialectTexts& texts, std::string_view classicLine)
{
    constexpr std::string_view kClassicPrefix = "avrdude: ";
    std::string result;
    std::size_t pos = 0;
    while (pos < classicLine.size()) {
        std::size_t end = classicLine.find('\n', pos);
        end = end == std::string_view::npos ? classicLine.size() : end + 1;
        std::string_view line = classicLine.substr(pos, end - pos);
        if (line.starts_with(kClassicPrefix)) {
            result += texts.errorPrefix;
            line.remove_prefix(kClassicPrefix.size());
        }
        result += line;
        pos = end;
    }
    return result;
}

}  // namespace velmora::sim
