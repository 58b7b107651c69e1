#include "fuses/ConfigScript.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RecordedAnswers.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using testing::RecordedAnswer;

const ConfigSetting* FindSetting(const ConfigScript& script, const std::string& memory, const std::string& name)
{
    const ConfigMemory* block = script.Find({memory});
    if (block == nullptr)
        return nullptr;
    for (const ConfigSetting& setting : block->settings)
        if (setting.name == name)
            return &setting;
    return nullptr;
}

std::vector<std::string> Values(const ConfigSetting& setting)
{
    std::vector<std::string> values;
    for (const ConfigValue& value : setting.values)
        values.push_back(std::to_string(value.number) + " " + value.label +
                         (value.description.empty() ? "" : " (" + value.description + ")"));
    return values;
}

TEST(ConfigScriptTest, AVerboseAnswerGivesEverySettingWithItsValuesAndDescriptions)
{
    const ConfigScript script = ParseConfigScript(RecordedAnswer("7.3-t1614-config-a-vv.log"));

    std::vector<std::string> memories;
    for (const ConfigMemory& memory : script.memories)
        memories.push_back(memory.names.front() + "/" + memory.names.back() + (memory.lock ? " lock" : ""));
    EXPECT_THAT(memories, ElementsAre("wdtcfg/fuse0", "bodcfg/fuse1", "osccfg/fuse2", "tcd0cfg/fuse4",
                                      "syscfg0/fuse5", "syscfg1/fuse6", "append/fuse7", "bootend/fuse8", "lock/lock lock"));

    const ConfigSetting* bodlevel = FindSetting(script, "fuse1", "bodlevel");
    ASSERT_NE(bodlevel, nullptr);
    EXPECT_EQ(bodlevel->description, "brownout detection level");
    EXPECT_EQ(bodlevel->mask, 0xE0u);
    EXPECT_EQ(bodlevel->shift, 5);
    EXPECT_THAT(Values(*bodlevel), ElementsAre("0 bod_1v8 (brownout detection at 1.8 V)",
                                               "2 bod_2v6 (brownout detection at 2.6 V)",
                                               "7 bod_4v2 (brownout detection at 4.2 V)"));
    // Parentheses inside a description, and the factory mark cut off.
    EXPECT_EQ(FindSetting(script, "wdtcfg", "wdtperiod")->values.at(1).description, "8 cycles (8 ms)");
    EXPECT_EQ(FindSetting(script, "wdtcfg", "wdtperiod")->values.at(0).description, "watchdog timer off");
    EXPECT_THAT(Values(*FindSetting(script, "osccfg", "freqsel")),
                ElementsAre("1 fcpu_16mhz (internal clock running at 16 MHz)",
                            "2 fcpu_20mhz (internal clock running at 20 MHz)"));
    const ConfigSetting* rstpincfg = FindSetting(script, "syscfg0", "rstpincfg");
    EXPECT_EQ(rstpincfg->mask, 0x0Cu);
    EXPECT_THAT(Values(*rstpincfg), ElementsAre("0 gpio (GPIO mode)", "1 updi (UPDI mode)", "2 rst (reset mode)"));
    // "arbitrary": any number of pages, no list.
    const ConfigSetting* append = FindSetting(script, "fuse7", "append");
    ASSERT_NE(append, nullptr);
    EXPECT_TRUE(append->values.empty());
    EXPECT_EQ(append->Largest(), 0xFFu);
    EXPECT_THAT(Values(*FindSetting(script, "lock", "lb")),
                ElementsAre("58 rwlock (read and write not allowed)", "197 nolock (no locks)"));
}

TEST(ConfigScriptTest, KeysOfFourAndTwoBytes)
{
    const ConfigScript da = ParseConfigScript(RecordedAnswer("7.3-avr128da48-config-a.log"));
    const ConfigSetting* key = FindSetting(da, "lock", "key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->mask, 0xFFFFFFFFu);
    // Without -v -v there are no descriptions, only the names.
    EXPECT_THAT(Values(*key), ElementsAre("1556464988 nolock", "2738502307 rwlock"));

    const ConfigScript eb = ParseConfigScript(RecordedAnswer("7.3-avr16eb32-config-a-vv.log"));
    const ConfigSetting* nvmkey = FindSetting(eb, "fusea", "nvmkey");
    ASSERT_NE(nvmkey, nullptr);
    EXPECT_EQ(nvmkey->mask, 0xFFF0u);
    EXPECT_EQ(nvmkey->shift, 4);
    EXPECT_THAT(Values(*nvmkey), ElementsAre("0 notact (not active)", "2885 nvmact (NVM protection active)"));
    EXPECT_THAT(Values(*FindSetting(eb, "pdicfg", "nvmlevel")),
                ElementsAre("2 nvmaccdis (NVM access through UPDI disabled)",
                            "3 basic (UPDI and UPDI pins working normally)"));
}

// One setting name, different bits and values from family to family: what
// a setting means is its memory, its mask and its numbers, never its label.
TEST(ConfigScriptTest, OneNameMeansOtherBitsInOtherFamilies)
{
    struct Row {
        const char* file;
        std::uint32_t mask;
        std::vector<std::string> values;
    };
    const Row rows[] = {
        {"7.3-t1614-config-a-vv.log", 0x0C, {"0 gpio (GPIO mode)", "1 updi (UPDI mode)", "2 rst (reset mode)"}},
        {"7.3-t202-config-a.log", 0x0C, {"0 gpio", "1 updi", "2 rst"}},
        {"7.3-m4809-config-a.log", 0x08, {"0 gpio", "1 rst"}},
        {"7.3-avr128da48-config-a.log", 0x0C, {"0 gpio", "2 rst"}},
        {"7.3-avr64dd32-config-a.log", 0x08, {"0 gpio", "1 rst"}},
        {"7.3-avr16eb32-config-a-vv.log", 0x08,
         {"0 none (no external reset)", "1 reset (PF6 configured as reset pin)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const ConfigScript script = ParseConfigScript(RecordedAnswer(row.file));
        const ConfigSetting* rstpincfg = FindSetting(script, "fuse5", "rstpincfg");
        ASSERT_NE(rstpincfg, nullptr);
        EXPECT_EQ(rstpincfg->mask, row.mask);
        EXPECT_EQ(Values(*rstpincfg), row.values);
    }
}

TEST(ConfigScriptTest, AvrdudeEightAnswersAlike)
{
    const ConfigScript seven = ParseConfigScript(RecordedAnswer("7.3-t1614-config-a.log"));
    const ConfigScript eight = ParseConfigScript(RecordedAnswer("8.1-t1614-config-a.log"));
    ASSERT_EQ(eight.memories.size(), seven.memories.size());
    for (std::size_t m = 0; m < seven.memories.size(); ++m) {
        EXPECT_EQ(eight.memories[m].names, seven.memories[m].names);
        ASSERT_EQ(eight.memories[m].settings.size(), seven.memories[m].settings.size());
        for (std::size_t s = 0; s < seven.memories[m].settings.size(); ++s)
            EXPECT_EQ(Values(eight.memories[m].settings[s]), Values(seven.memories[m].settings[s]));
    }
    EXPECT_FALSE(ParseConfigScript(RecordedAnswer("8.1-m4809-config-a.log")).Empty());
}

TEST(ConfigScriptTest, AToolWithoutConfigGivesNothing)
{
    EXPECT_TRUE(ParseConfigScript(RecordedAnswer("7.1-t1614-config-T.log")).Empty());
    EXPECT_TRUE(ParseConfigScript("").Empty());
    EXPECT_TRUE(ParseConfigScript("avrdude error: cannot find programmer id dryrun\n").Empty());
}

// Lines that are damaged, out of place or cut: each is passed over, and what
// can be read around them is kept.
TEST(ConfigScriptTest, DamagedAnswersKeepWhatIsSound)
{
    const std::string header = "# Fuse syscfg0/fuse5 value 0xf6 (factory 0xf6) mask 0xcd\n#\n";
    struct Row {
        const char* label;
        std::string text;
        std::vector<std::string> values;  // of rstpincfg; none: no such setting
    };
    const Row rows[] = {
        {"crlf", header + "# Mask 0x0c reset pin configuration\r\nconfig rstpincfg=updi # 1 = 0b01 = 0x04>>2 (UPDI "
                          "mode, factory)\r\n# conf rstpincfg=rst  # 2 = 0b10 = 0x08>>2 (reset mode)\r\n",
         {"1 updi (UPDI mode)", "2 rst (reset mode)"}},
        {"warning between", header + "# Mask 0x0c reset pin configuration\navrdude warning: something\n"
                                     "# conf rstpincfg=gpio # 0 = 0x00>>2\n",
         {"0 gpio"}},
        {"outside the mask", header + "# Mask 0x0c reset pin configuration\n# conf rstpincfg=big # 4 = 0x10>>2\n"
                                      "# conf rstpincfg=gpio # 0 = 0x00>>2\n",
         {"0 gpio"}},
        {"shift that disagrees", header + "# Mask 0x0c reset pin configuration\n# conf rstpincfg=odd # 1 = 0x02>>1\n"
                                          "# conf rstpincfg=updi # 1 = 0x04>>2\n",
         {"1 updi"}},
        {"reserved current value", header + "# Mask 0x0c reset pin configuration\n# conf rstpincfg=gpio # 0\n"
                                            "config rstpincfg=3 # reserved = 0x0c>>2\n",
         {"0 gpio"}},
        {"the same number twice", header + "# Mask 0x0c r\n# conf rstpincfg=a # 1\n# conf rstpincfg=b # 1\n", {"1 a"}},
        {"another name under the mask", header + "# Mask 0x0c r\n# conf rstpincfg=a # 1\n# conf other=b # 2\n", {"1 a"}},
        {"cut in the middle", header + "# Mask 0x0c reset pin configuration\n# conf rstpincfg=gpio # 0 = 0x0", {"0 gpio"}},
        {"cut in the label", header + "# Mask 0x0c reset pin configuration\n# conf rstpincfg=gp", {}},
        {"no mask line", header + "config rstpincfg=updi # 1\n", {}},
        {"mask zero", header + "# Mask 0x00 nothing\nconfig rstpincfg=updi # 1\n", {}},
        {"no header", "# Mask 0x0c reset pin configuration\nconfig rstpincfg=updi # 1\n", {}},
        {"number too large", header + "# Mask 0x0c r\nconfig rstpincfg=x # 99999999999\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const ConfigScript script = ParseConfigScript(row.text);
        const ConfigSetting* setting = FindSetting(script, "fuse5", "rstpincfg");
        if (row.values.empty()) {
            EXPECT_TRUE(setting == nullptr || setting->values.empty());
            continue;
        }
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(Values(*setting), row.values);
    }
}

TEST(ConfigScriptTest, AnAnswerIsReadOnlyUpToItsLimit)
{
    std::string text(kMaxScriptBytes, '#');
    text += "\n# Fuse syscfg0/fuse5 value 0xf6\n# Mask 0x0c r\nconfig rstpincfg=updi # 1\n";
    EXPECT_TRUE(ParseConfigScript(text).Empty());
}

}  // namespace
}  // namespace velmora
