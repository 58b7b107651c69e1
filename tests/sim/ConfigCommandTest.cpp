// The terminal's `config` held against avrdude 7.3's and 8.1's own answers
// for a new chip (tests/sim/fixtures/modern, recorded with the dryrun
// programmer): every form, every part, byte for byte.
#include "sim/ConfigCommand.h"

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "sim/ModernChips.h"
#include "tests/sim/ModernFixtures.h"

namespace velmora::sim {
namespace {

using testing::ModernFixture;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

// What a run of one -T line printed of its own: the log without the lines
// around it (the signature and "processing" lines of 7.3, the closing line).
std::string ListingOf(const std::string& log)
{
    std::istringstream in(log);
    std::string line;
    std::string listing;
    while (std::getline(in, line)) {
        if (line.starts_with("avrdude: ") || line.starts_with("avrdude done.") ||
            line.starts_with("Avrdude done."))
            continue;
        listing += line + "\n";
    }
    // The blank lines that frame the tool's own lines.
    while (listing.starts_with("\n"))
        listing.erase(0, 1);
    while (listing.ends_with("\n\n"))
        listing.pop_back();
    return listing;
}

// A new chip of that part, by the memory names `config` reads: its fuses by
// number ("fuse5", two bytes for "fusea"), its lock, or the configuration
// byte and lock bits of a TPI part.
struct NewChip {
    std::map<std::string, std::vector<std::uint8_t>> bytes;
    std::map<std::string, std::uint32_t> factory;

    explicit NewChip(const std::string& id)
    {
        const ModernChip* chip = FindModernChip(id);
        if (chip->fuses.empty()) {
            bytes["fuse"] = {0xFF};
            bytes["lockbits"] = {0xFF};
        } else {
            for (std::size_t n = 0; n < chip->fuses.size() && n <= 10; ++n)
                bytes[n < 10 ? "fuse" + std::to_string(n) : "fusea"] = {chip->fuses[n]};
            if (chip->fuses.size() > 11)
                bytes["fusea"].push_back(chip->fuses[11]);
            bytes["lock"] = std::vector<std::uint8_t>(chip->unlocked.begin(), chip->unlocked.end());
        }
        for (const auto& [name, value] : bytes)
            factory[name] = MemoryValue(value);
    }

    ConfigMemories Memories()
    {
        ConfigMemories memories;
        memories.read = [this](std::string_view name) -> std::optional<std::vector<std::uint8_t>> {
            const auto it = bytes.find(std::string(name));
            return it == bytes.end() ? std::nullopt : std::optional(it->second);
        };
        memories.write = [this](std::string_view name, const std::vector<std::uint8_t>& value) {
            bytes[std::string(name)] = value;
        };
        memories.factory = [this](std::string_view name) -> std::optional<std::uint32_t> {
            return factory.at(std::string(name));
        };
        return memories;
    }
};

struct Answer {
    bool done = false;
    std::string out;
    std::string err;
};

Answer Config(NewChip& chip, const std::string& desc, const std::vector<std::string>& words,
           std::string_view warning = "Warning: ", std::string_view error = "Error: ")
{
    std::ostringstream out;
    std::ostringstream err;
    const ConfigMemories memories = chip.Memories();
    const ConfigOutput output{out, err, warning, error};
    Answer run;
    run.done = RunConfigCommand(ConfigItemsOf(desc), words, desc, memories, output);
    run.out = out.str();
    run.err = err.str();
    return run;
}

struct Part {
    const char* id;
    const char* desc;
    const char* version;  // whose recording holds its answers
};

const Part kParts[] = {
    {"t1614", "ATtiny1614", "8.1"}, {"t3216", "ATtiny3216", "8.1"}, {"t202", "ATtiny202", "8.1"},
    {"m4809", "ATmega4809", "8.1"}, {"t10", "ATtiny10", "8.1"},
    // avrdude 8.1's catalog names these parts otherwise; 7.3 answers for them,
    // and its answers for the five parts above are 8.1's line for line.
    {"avr128da48", "AVR128DA48", "7.3"}, {"avr64dd32", "AVR64DD32", "7.3"},
    {"avr16eb32", "AVR16EB32", "7.3"},
};

TEST(ConfigCommandTest, EveryFormListsANewChipAsTheRealTool)
{
    struct Form {
        const char* recording;
        std::vector<std::string> words;
    };
    const Form forms[] = {
        {"config-plain", {}},
        {"config-v", {"-v"}},
        {"config-f", {"-f"}},
        {"config-a", {"-a"}},
        {"config-a-vv", {"-a", "-v", "-v"}},
    };
    int compared = 0;
    for (const Part& part : kParts) {
        for (const Form& form : forms) {
            // The value descriptions were recorded for three parts, with 7.3.
            const std::string name = std::string(part.id) + "-" + form.recording + ".log";
            std::string log = ModernFixture(std::string(part.version) + "/" + name);
            if (log.empty())
                log = ModernFixture("7.3/" + name);
            if (log.empty())
                continue;
            SCOPED_TRACE(name);
            NewChip chip(part.id);
            const Answer run = Config(chip, part.desc, form.words);
            EXPECT_TRUE(run.done);
            EXPECT_EQ(run.out, ListingOf(log));
            EXPECT_EQ(run.err, "");
            ++compared;
        }
    }
    EXPECT_EQ(compared, 8 * 4 + 3);
}

// A setting changed by name or number, the listing after it, and the fuse's
// new value: the recorded config-rst runs (the reset or UPDI pin given away)
// and the terminal's matching of names by their beginning.
TEST(ConfigCommandTest, AssignmentsChangeTheFuseAsTheRealTool)
{
    struct Row {
        const char* id;
        const char* desc;
        const char* recording;  // config-rst: the assignment, then `config -f`
        std::string assignment;
    };
    const Row rows[] = {
        {"t1614", "ATtiny1614", "8.1/t1614-config-rst.log", "rstpincfg=gpio"},
        {"t202", "ATtiny202", "8.1/t202-config-rst.log", "rstpincfg=gpio"},
        {"m4809", "ATmega4809", "8.1/m4809-config-rst.log", "rstpincfg=gpio"},
        {"t10", "ATtiny10", "8.1/t10-config-rst.log", "rstdisbl=gpio_warning_external_reset_disabled"},
        {"avr64dd32", "AVR64DD32", "7.3/avr64dd32-config-rst.log", "updipincfg=gpio"},
        {"avr16eb32", "AVR16EB32", "7.3/avr16eb32-config-rst.log", "updipincfg=gpio"},
        {"avr128da48", "AVR128DA48", "7.3/avr128da48-config-rst.log", "rstpincfg=gpio"},
        // By the beginning of the name, and by number.
        {"t1614", "ATtiny1614", "8.1/t1614-config-rst.log", "r=gpio"},
        {"t1614", "ATtiny1614", "8.1/t1614-config-rst.log", "rstpincfg=0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.assignment + " on " + row.id);
        NewChip chip(row.id);
        const Answer assigned = Config(chip, row.desc, {row.assignment});
        EXPECT_TRUE(assigned.done);
        EXPECT_EQ(assigned.out + assigned.err, "");
        const Answer listed = Config(chip, row.desc, {"-f"});
        const std::string log = ModernFixture(row.recording);
        ASSERT_FALSE(log.empty());
        const std::string listing = ListingOf(log);
        // The recording's "Processing -T" lines stand between the two runs.
        const std::size_t start = listing.find("#");
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(listed.out, listing.substr(start));
    }

    // -v shows the setting once it is changed, and an equal value writes nothing.
    NewChip chip("t1614");
    const Answer verbose = Config(chip, "ATtiny1614", {"-v", "rst=gpio"});
    EXPECT_EQ(verbose.out, "config rstpincfg=gpio # 0\n");
    EXPECT_EQ(chip.bytes["fuse5"], std::vector<std::uint8_t>{0xF2});
    // The lock key of AVR DA written whole through its setting, four bytes.
    NewChip da("avr128da48");
    EXPECT_TRUE(Config(da, "AVR128DA48", {"key=rwlock"}).done);
    EXPECT_EQ(da.bytes["lock"], (std::vector<std::uint8_t>{0xA3, 0x3A, 0x3A, 0xA3}));
}

// The error paths avrdude 7.3 and 8.1 take (config-errors.txt, config-bad-value).
TEST(ConfigCommandTest, MistakesAreRefusedWithTheRealToolsWords)
{
    struct Row {
        std::string words;
        bool done;
        std::string err;  // whole, or the beginning where it lists every setting
        std::string out;
    };
    const Row rows[] = {
        {"rstpincfg=foo", false,
         "Warning: (config) non-matching foo; known rstpincfg symbols are:\n"
         " - rstpincfg=gpio # 0\n - rstpincfg=updi # 1 (factory)\n - rstpincfg=rst  # 2\n",
         ""},
        {"sut=sut_1", false,
         "Warning: (config) ambiguous; known sut sut_1 symbols are:\n"
         " - sut=sut_1ms  # 1\n - sut=sut_16ms # 5\n",
         ""},
        {"nosuch=1", false, "Warning: (config) non-matching nosuch; known config items are:\n - wdtperiod\n", ""},
        {"rstpincfg=", true, "",
         "# conf rstpincfg=gpio # 0\nconfig rstpincfg=updi # 1 (factory)\n# conf rstpincfg=rst  # 2\n"},
        {"bod=bod_2v6", false,
         "Warning: (config) ambiguous; known bod=... config items are:\n"
         " - bodsleep\n - bodactive\n - bodsampfreq\n - bodlevel\n",
         ""},
        {"rstpincfg=4", false,
         "Error: (config) attempt to assign bits in 0x10 outside mask 0x0c; max value is 0x03; not assigned\n", ""},
        {"-x", false, "Error: (config) invalid option x, see usage:\nSyntax: config", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        NewChip chip("t1614");
        std::vector<std::string> words;
        std::istringstream in(row.words);
        for (std::string word; in >> word;)
            words.push_back(word);
        const Answer run = Config(chip, "ATtiny1614", words);
        EXPECT_EQ(run.done, row.done);
        EXPECT_TRUE(run.err.starts_with(row.err)) << run.err;
        EXPECT_EQ(run.out, row.out);
        EXPECT_EQ(chip.bytes["fuse5"], std::vector<std::uint8_t>{0xF6}) << "nothing written";
    }
    // The recorded error listings, in 8.1's words and 7.3's.
    const std::string errors = ModernFixture("config-errors.txt");
    EXPECT_TRUE(Has(errors, rows[0].err));
    EXPECT_TRUE(Has(errors, rows[1].err));
    NewChip chip("t1614");
    EXPECT_TRUE(Has(errors, Config(chip, "ATtiny1614", {"rstpincfg=foo"}, "avrdude warning: ").err));
}

// The lock key of AVR DA after a one-byte write, which changes its first
// byte only, shows as a reserved number (7.3/avr128da48-lock-1byte-write).
TEST(ConfigCommandTest, APartlyWrittenKeyIsShownAsTheRealTool)
{
    NewChip chip("avr128da48");
    chip.bytes["lock"][0] = 0x5D;
    const std::string partly = Config(chip, "AVR128DA48", {"key"}).out;
    EXPECT_EQ(partly, "config key=0x5cc5c55d # reserved\n");
    EXPECT_TRUE(Has(ModernFixture("7.3/avr128da48-lock-1byte-write.log"), partly));
    chip.bytes["lock"] = {0xA3, 0x3A, 0x3A, 0xA3};
    const std::string whole = Config(chip, "AVR128DA48", {"key"}).out;
    EXPECT_EQ(whole, "config key=rwlock # 0xa33a3aa3\n");
    EXPECT_TRUE(Has(ModernFixture("7.3/avr128da48-lock-4byte-write.log"), whole));
}

}  // namespace
}  // namespace velmora::sim
