// avrdude's terminal command `config`, laid out as avrdude 7.3 and 8.1 lay it
// out (their term.c): the same options, matching, alignment and comments, so
// that a front end reading the listing meets the real tool's text.
#include "sim/ConfigCommand.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fnmatch.h>

namespace velmora::sim {

namespace {

// Value names are aligned when the longest is at most this much longer than
// the shortest.
constexpr std::size_t kMaxPad = 10;

struct Options {
    int verb = 0;
    bool allscript = false;  // -a
    bool headers = false;    // -f, also -a
    bool allValues = false;
    bool printFactory = false;
    std::uint32_t vmax = 0;
};

// One setting of the part with what this run found out about it.
struct Setting {
    const ConfigItem* item = nullptr;
    std::string lookup;  // the memory its bits live in: "fuse5", "lock"
    std::size_t size = 0;
    bool ok = false;
    bool match = false;
    std::uint32_t val = 0;
    std::optional<std::uint32_t> memoryFactory;
};

// One fuse or lock memory the settings use, by the name `config` gives it.
struct FuseMemory {
    std::string_view name;
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
};

std::string Format(const char* format, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

int Shift(std::uint32_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); }

int Log2(std::uint32_t n) { return n == 0 ? 0 : 31 - std::countl_zero(n); }

bool StartsWith(std::string_view text, std::string_view start) { return text.starts_with(start); }

bool Matches(std::string_view pattern, std::string_view name)
{
    return fnmatch(std::string(pattern).c_str(), std::string(name).c_str(), 0) == 0;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text)
{
    std::string copy(text);
    int base = 0;
    const char* start = copy.c_str();
    if (copy.size() > 2 && copy[0] == '0' && (copy[1] == 'b' || copy[1] == 'B')) {
        base = 2;
        start += 2;
    }
    if (*start == '\0' || *start == '-' || std::isspace(static_cast<unsigned char>(*start)))
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, base);
    if (*end != '\0' || errno != 0 || value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

const ConfigValue* ValueNamed(const ConfigItem& item, std::uint32_t value)
{
    for (const ConfigValue& v : item.values)
        if (v.value == value)
            return &v;
    return nullptr;
}

// The comment after "#": the number, its bits, where they sit, and in
// brackets the value's description and whether it is the factory's.
std::string ValueComment(const ConfigItem& item, const ConfigValue* named, std::uint32_t value,
                         const Options& o)
{
    const int shift = Shift(item.mask);
    const std::uint32_t bits = item.mask >> shift;
    std::string text;
    if (named == nullptr && !item.values.empty())
        text = "reserved";
    else if (bits > 65535)
        text = Format("0x%08x", value);
    else if (bits > 255)
        text = Format("0x%04x", value);
    else
        text = Format("%*u", o.vmax >= 100 ? 3 : o.vmax >= 10 ? 2 : 1, value);

    if (value < 256 && (bits & (bits - 1)) != 0 && (o.allscript || o.verb > 0) &&
        item.mask != 0xFF && item.mask != 0xFFFFFFFF) {
        text += " = 0b";
        for (int b = Log2(bits); b >= 0; --b)
            text += (value >> b) & 1 ? '1' : '0';
    }
    if (o.allscript || o.verb > 1)
        text += Format(" = 0x%02x>>%d", value << shift, shift);

    // avrdude holds the value as an int: a key above 0x7fffffff is never the factory's.
    const bool comment = (named != nullptr || item.values.empty()) && o.verb > 1;
    const bool factory = static_cast<std::int32_t>(value) >= 0 && value == item.factory &&
                         (o.allValues || o.printFactory);
    if (comment || factory) {
        text += " (";
        if (comment)
            text += item.values.empty() ? std::string_view("arbitrary") : named->comment;
        if (comment && factory)
            text += ", ";
        if (factory)
            text += "factory";
        text += ")";
    }
    return text;
}

void PrintOneProperty(std::ostream& out, const Setting& s, const ConfigValue* named, std::size_t width,
                      std::string_view shown, const Options& o)
{
    const std::uint32_t value = named != nullptr ? named->value : s.val;
    std::string label(shown);
    if (label.size() < width)
        label.append(width - label.size(), ' ');
    out << (named != nullptr && s.val != named->value ? "# conf " : "config ") << s.item->name << "="
        << label << " # " << ValueComment(*s.item, named, value, o) << "\n";
}

void PrintProperty(std::ostream& out, const Setting& s, Options o)
{
    const ConfigItem& item = *s.item;
    const ConfigValue* named = ValueNamed(item, s.val);
    const std::string shown = named != nullptr ? std::string(named->label)
                                               : Format(item.mask > 255 ? "0x%08x" : "%u", s.val);
    std::size_t shortest = shown.size();
    std::size_t longest = shown.size();

    if (o.verb > 0) {
        const std::string_view valueComment = item.values.empty() ? std::string_view("arbitrary")
                                              : named != nullptr   ? named->comment
                                                                   : std::string_view();
        // A description "x: y" loses its ": y" when the value's description ends in it.
        const std::string_view comment = item.comment;
        const std::size_t colon = comment.find(':');
        std::size_t length = comment.size();
        if (colon != std::string_view::npos && valueComment.ends_with(comment.substr(colon + 1)))
            length = colon == 0 ? 0 : colon - 1;
        if (o.verb > 1)
            out << "# Mask " << Format("0x%02x", item.mask) << " of " << item.memory << ": "
                << comment.substr(0, length) << "\n";
        else if (!comment.empty())
            out << "# " << static_cast<char>(std::toupper(static_cast<unsigned char>(comment[0])))
                << comment.substr(1, length == 0 ? 0 : length - 1) << "\n";
        else
            out << "# " << item.name << "\n";
    }

    o.vmax = s.val;
    if (o.allValues) {
        for (const ConfigValue& v : item.values) {
            o.vmax = std::max(o.vmax, v.value);
            shortest = std::min(shortest, v.label.size());
            longest = std::max(longest, v.label.size());
        }
    }
    const std::size_t width = longest <= shortest + kMaxPad ? longest : 1;
    bool done = false;
    if (o.allValues) {
        for (const ConfigValue& v : item.values) {
            PrintOneProperty(out, s, &v, width, v.label, o);
            done = done || s.val == v.value;
        }
    }
    if (!done)
        PrintOneProperty(out, s, named, width, shown, o);
}

void PrintFuseHeader(std::ostream& out, const Setting& s, const FuseMemory& fuse, bool printed,
                     const Options& o)
{
    if (printed)
        out << "\n";
    std::string text = std::string(StartsWith(fuse.name, "lock") ? "Lock bits " : "Fuse ") +
                       std::string(fuse.name);
    if (!s.item->fuse.empty())
        text += "/" + std::string(s.item->fuse);
    text += Format(" value 0x%02x", fuse.value);
    if (s.memoryFactory)
        text += Format(" (factory 0x%02x)", *s.memoryFactory);
    if (fuse.mask != 0xFF && fuse.mask != 0xFFFFFFFF)
        text += Format(" mask 0x%02x", fuse.mask);
    out << std::string(text.size() + 2, '#') << "\n# " << text << "\n";
    if (o.headers && !o.allscript)
        out << "#\n";
}

std::string Usage()
{
    return "Syntax: config [<opts>] [<property>[=<value>]] [<opts>]\n"
           "Function: Show or change configuration properties of the part\n"
           "Options:\n"
           "    -f show value of fuse and lock bit memories as well\n"
           "    -a output an initialisation script with all possible assignments\n"
           "    -v increase verbosity, show explanations alongside output\n"
           "    -h show this help message\n";
}

class Command {
public:
    Command(std::span<const ConfigItem> items, std::string_view partDesc,
            const ConfigMemories& memories, const ConfigOutput& output)
        : items_(items), partDesc_(partDesc), memories_(memories), io_(output)
    {
        for (const ConfigItem& item : items) {
            Setting s;
            s.item = &item;
            s.lookup = std::string(item.fuse.empty() ? item.memory : item.fuse);
            settings_.push_back(std::move(s));
        }
    }

    bool Run(const std::vector<std::string>& words)
    {
        Options o;
        bool help = false;
        bool invalid = false;
        std::vector<std::string_view> args;
        for (const std::string& word : words) {
            if (word.size() < 2 || word[0] != '-') {
                args.push_back(word);
                continue;
            }
            for (std::size_t i = 1; i < word.size(); ++i) {
                switch (word[i]) {
                case '?':
                case 'h': help = true; break;
                case 'v': ++o.verb; break;
                case 'a': o.allscript = true; [[fallthrough]];
                case 'f': o.headers = true; break;
                default:
                    if (!invalid)
                        io_.err << io_.errorPrefix << "(config) invalid option " << word[i]
                                << ", see usage:\n";
                    invalid = true;
                    i = word.size();
                    break;
                }
            }
        }
        if (o.allscript && !args.empty())
            io_.err << io_.errorPrefix << "(config) -a does not allow any further arguments\n";
        if (args.size() > 1 || help || invalid || (!args.empty() && o.allscript)) {
            io_.err << Usage();
            return help && !invalid;
        }

        FindMemories();
        std::string item = args.empty() ? std::string("*") : std::string(args[0]);
        std::optional<std::string> rhs;
        if (const std::size_t equals = item.find('='); equals != std::string::npos) {
            rhs = item.substr(equals + 1);
            item.resize(equals);
        }
        const int matches = SetMatches(item);
        if (matches == 0) {
            io_.err << io_.warningPrefix << "(config) non-matching " << item
                    << "; known config items are:\n";
            for (const Setting& s : settings_)
                if (s.ok)
                    io_.err << " - " << s.item->name << "\n";
            return false;
        }
        if (!rhs || rhs->empty() || o.allscript) {
            Show(o, rhs);
            return true;
        }
        return Assign(o, item, *rhs, matches);
    }

private:
    void FindMemories()
    {
        for (Setting& s : settings_) {
            const std::optional<std::vector<std::uint8_t>> bytes = memories_.read(s.lookup);
            if (!bytes || bytes->empty()) {
                io_.err << io_.warningPrefix << "(config) " << s.item->name
                        << " unavailable as memory " << s.item->memory << " is not defined for "
                        << partDesc_ << "\n";
                continue;
            }
            s.ok = true;
            s.size = bytes->size();
            s.memoryFactory = memories_.factory(s.lookup);
            if (fuses_.empty() || fuses_.back().name != s.item->memory)
                fuses_.push_back({s.item->memory});
            fuses_.back().mask |= s.item->mask;
        }
    }

    int SetMatches(std::string_view pattern)
    {
        int matches = 0;
        if (pattern.empty())
            return 0;
        for (std::size_t i = 0; i < settings_.size(); ++i) {
            Setting& s = settings_[i];
            s.match = false;
            if (!s.ok)
                continue;
            if (s.item->name.starts_with(pattern) || Matches(pattern, s.item->name)) {
                s.match = true;
                ++matches;
                if (s.item->name == pattern) {
                    for (std::size_t j = 0; j < i; ++j)
                        settings_[j].match = false;
                    return 1;
                }
            }
        }
        return matches;
    }

    FuseMemory* FuseOf(const Setting& s)
    {
        for (FuseMemory& fuse : fuses_)
            if (fuse.name == s.item->memory)
                return &fuse;
        return nullptr;
    }

    std::uint32_t Current(const Setting& s)
    {
        return MemoryValue(memories_.read(s.lookup).value_or(std::vector<std::uint8_t>{}));
    }

    void Show(Options o, const std::optional<std::string>& rhs)
    {
        std::string_view lastFuse = "not a fuse";
        bool printed = false;
        for (Setting& s : settings_) {
            if (!s.match || !s.ok)
                continue;
            const std::uint32_t current = Current(s);
            FuseMemory* fuse = FuseOf(s);
            if (fuse != nullptr)
                fuse->value = current;
            s.val = (s.item->mask & current) >> Shift(s.item->mask);
            if (lastFuse != s.item->memory) {
                lastFuse = s.item->memory;
                if (o.headers && fuse != nullptr)
                    PrintFuseHeader(io_.out, s, *fuse, printed, o);
            }
            if (o.allscript)
                io_.out << "#\n# Mask " << Format("0x%02x", s.item->mask) << " " << s.item->comment
                        << "\n";
            else if (printed && (rhs || o.verb > 1))
                io_.out << "\n";
            o.allValues = (rhs && rhs->empty()) || o.allscript;
            PrintProperty(io_.out, s, o);
            printed = true;
        }
    }

    bool Assign(Options o, std::string_view item, std::string_view rhs, int matches)
    {
        if (matches > 1) {
            io_.err << io_.warningPrefix << "(config) ambiguous; known " << item
                    << "=... config items are:\n";
            for (const Setting& s : settings_)
                if (s.match)
                    io_.err << " - " << s.item->name << "\n";
            return false;
        }
        Setting* found = nullptr;
        for (Setting& s : settings_)
            if (s.match && found == nullptr)
                found = &s;
        const ConfigItem& it = *found->item;
        const int shift = Shift(it.mask);

        std::uint32_t value = 0;
        if (const std::optional<std::uint32_t> number = ParseNumber(rhs)) {
            value = *number;
        } else {
            if (it.values.empty()) {
                io_.err << io_.errorPrefix
                        << "(config) no symbols known: assign an appropriate number\n";
                return false;
            }
            const int index = ValueIndex(it, rhs);
            if (index < 0) {
                ListValues(o, *found, rhs, index == -1);
                return false;
            }
            value = it.values[static_cast<std::size_t>(index)].value;
        }
        const std::uint64_t placed = static_cast<std::uint64_t>(value) << shift;
        if ((placed & ~static_cast<std::uint64_t>(it.mask)) != 0) {
            io_.err << io_.errorPrefix << "(config) attempt to assign bits in "
                    << Format("0x%02llx", static_cast<unsigned long long>(placed)) << " outside mask "
                    << Format("0x%02x", it.mask) << "; max value is "
                    << Format("0x%02x", it.mask >> shift) << "; not assigned\n";
            return false;
        }
        if (!it.values.empty() && ValueNamed(it, value) == nullptr)
            io_.err << io_.warningPrefix << "(config) assigning a reserved value "
                    << Format("0x%02x", value) << " to " << it.name << ", check data sheet\n";

        const std::uint32_t current = Current(*found);
        const std::uint32_t written = (current & ~it.mask) | static_cast<std::uint32_t>(placed);
        if (written != current) {
            std::vector<std::uint8_t> bytes(found->size);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(written >> (8 * i));
            memories_.write(found->lookup, bytes);
        }
        if (o.verb > 0) {
            // avrdude shows the setting as it is now, as a plain `config NAME`.
            Command confirm(items_, partDesc_, memories_, io_);
            return confirm.Run({std::string(it.name)});
        }
        return true;
    }

    // The value whose name begins with `text` or matches it as a wildcard:
    // its index; -1 when none does, -2 when several do.
    static int ValueIndex(const ConfigItem& item, std::string_view text)
    {
        int found = -1;
        int matches = 0;
        for (std::size_t i = 0; i < item.values.size(); ++i) {
            const std::string_view label = item.values[i].label;
            if (label.starts_with(text) || Matches(text, label)) {
                found = static_cast<int>(i);
                ++matches;
                if (label == text)
                    return found;
            }
        }
        return matches == 1 ? found : matches == 0 ? -1 : -2;
    }

    void ListValues(Options o, const Setting& s, std::string_view text, bool none)
    {
        const ConfigItem& it = *s.item;
        if (none)
            io_.err << io_.warningPrefix << "(config) non-matching " << text << "; known "
                    << it.name << " symbols are:\n";
        else
            io_.err << io_.warningPrefix << "(config) ambiguous; known " << it.name << " " << text
                    << " symbols are:\n";
        o.vmax = 0;
        o.printFactory = true;
        std::size_t shortest = 9999;
        std::size_t longest = 0;
        const auto listed = [&](const ConfigValue& v) {
            return none || v.label.starts_with(text) || Matches(text, v.label);
        };
        for (const ConfigValue& v : it.values) {
            if (!listed(v))
                continue;
            shortest = std::min(shortest, v.label.size());
            longest = std::max(longest, v.label.size());
            o.vmax = std::max(o.vmax, v.value);
        }
        const std::size_t width = longest <= shortest + kMaxPad ? longest : 1;
        for (const ConfigValue& v : it.values) {
            if (!listed(v))
                continue;
            std::string label(v.label);
            if (label.size() < width)
                label.append(width - label.size(), ' ');
            io_.err << " - " << it.name << "=" << label << " # " << ValueComment(it, &v, v.value, o)
                    << "\n";
        }
    }

    std::span<const ConfigItem> items_;
    std::string_view partDesc_;
    const ConfigMemories& memories_;
    const ConfigOutput& io_;
    std::vector<Setting> settings_;
    std::vector<FuseMemory> fuses_;
};

}  // namespace

std::uint32_t MemoryValue(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = (value << 8) | bytes[i];
    return value;
}

bool RunConfigCommand(std::span<const ConfigItem> items, const std::vector<std::string>& words,
                      std::string_view partDesc, const ConfigMemories& memories,
                      const ConfigOutput& output)
{
    Command command(items, partDesc, memories, output);
    return command.Run(words);
}

}  // namespace velmora::sim
