#include "fuses/ModernFuseModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/ProgModes.h"
#include "fuses/ModernGuard.h"
#include "fuses/ModernParts.h"
#include "tests/support/RecordedAnswers.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::DebianDetails;
using testing::RecordedAnswer;

PartDetails Named(const char* desc, const char* id, std::uint32_t modes)
{
    PartDetails part;
    part.desc = desc;
    part.ids = {id};
    part.progModes = modes;
    return part;
}

TEST(ModernPartsTest, FamiliesByName)
{
    struct Row {
        const char* desc;
        const char* id;
        std::uint32_t modes;
        ModernFamily family;
    };
    const Row rows[] = {
        {"ATtiny1614", "t1614", kPmSpm | kPmUpdi, ModernFamily::TinyAvr01},
        {"ATtiny202", "t202", kPmSpm | kPmUpdi, ModernFamily::TinyAvr01},
        {"ATtiny3217", "t3217", kPmSpm | kPmUpdi, ModernFamily::TinyAvr01},
        {"ATtiny3224", "t3224", kPmSpm | kPmUpdi, ModernFamily::TinyAvr2},
        {"ATtiny424", "t424", kPmSpm | kPmUpdi, ModernFamily::TinyAvr2},
        {"ATmega4809", "m4809", kPmSpm | kPmUpdi, ModernFamily::MegaAvr0},
        {"ATmega808", "m808", kPmSpm | kPmUpdi, ModernFamily::MegaAvr0},
        {"AVR128DA48", "avr128da48", kPmSpm | kPmUpdi, ModernFamily::AvrDa},
        {"AVR64DB32", "avr64db32", kPmSpm | kPmUpdi, ModernFamily::AvrDb},
        {"AVR64DD32", "avr64dd32", kPmSpm | kPmUpdi, ModernFamily::AvrDd},
        {"AVR64DU28", "avr64du28", kPmSpm | kPmUpdi, ModernFamily::AvrDu},
        {"AVR16EA28", "avr16ea28", kPmSpm | kPmUpdi, ModernFamily::AvrEa},
        {"AVR16EB32", "avr16eb32", kPmSpm | kPmUpdi, ModernFamily::AvrEb},
        // The id serves where the desc is no family name.
        {"Some board", "t1614", kPmSpm | kPmUpdi, ModernFamily::TinyAvr01},
        {"ATtiny10", "t10", kPmTpi, ModernFamily::Tpi},
        {"ATtiny1614", "t1614", kPmSpm | kPmIsp, ModernFamily::Unknown},
        {"ATmega328P", "m328p", kPmSpm | kPmIsp | kPmHvpp | kPmDebugWire, ModernFamily::Unknown},
        {"AVR32SD20", "avr32sd20", kPmSpm | kPmUpdi, ModernFamily::Unknown},
        {"ATtiny13", "t13", kPmSpm | kPmUpdi, ModernFamily::Unknown},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FamilyOf(Named(row.desc, row.id, row.modes)), row.family) << row.desc << " " << row.id;
    EXPECT_EQ(FamilyOf(PartDetails{}), ModernFamily::Unknown);
}

// Velmora's own facts for the guard, against what avrdude 7.3 says of the
// same parts: the same bits and the same value numbers, setting by setting.
TEST(ModernPartsTest, TheGuardsFactsAgreeWithTheRecordedAnswers)
{
    struct Row {
        const char* desc;
        const char* file;
        std::uint32_t modes;
        std::vector<std::pair<const char*, std::uint32_t>> fuses;  // memory, size
    };
    const Row rows[] = {
        {"ATtiny1614", "7.3-t1614-config-a-vv.log", kPmUpdi, {{"fuse5", 1}}},
        {"ATtiny202", "7.3-t202-config-a.log", kPmUpdi, {{"fuse5", 1}}},
        {"AVR64DD32", "7.3-avr64dd32-config-a.log", kPmUpdi, {{"fuse5", 1}}},
        {"AVR16EB32", "7.3-avr16eb32-config-a-vv.log", kPmUpdi, {{"fuse5", 1}, {"fusea", 2}}},
        {"ATtiny10", "7.3-t10-config-a-vv.log", kPmTpi, {{"fuse", 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desc);
        const ConfigScript script = ParseConfigScript(RecordedAnswer(row.file));
        const ModernFamily family = FamilyOf(Named(row.desc, "", row.modes));
        for (const auto& [name, size] : row.fuses) {
            ConfMemory fuse;
            fuse.name = name;
            fuse.size = size;
            const std::vector<ConfigSetting> own = GuardedSettings(family, fuse);
            ASSERT_FALSE(own.empty()) << name;
            const ConfigMemory* block = script.Find({name});
            ASSERT_NE(block, nullptr) << name;
            for (const ConfigSetting& setting : own) {
                const auto tool = std::find_if(block->settings.begin(), block->settings.end(),
                                               [&](const ConfigSetting& s) { return s.name == setting.name; });
                ASSERT_NE(tool, block->settings.end()) << setting.name;
                EXPECT_EQ(setting.mask, tool->mask) << setting.name;
                EXPECT_EQ(setting.shift, tool->shift) << setting.name;
                ASSERT_EQ(setting.values.size(), tool->values.size()) << setting.name;
                for (std::size_t v = 0; v < setting.values.size(); ++v) {
                    EXPECT_EQ(setting.values[v].number, tool->values[v].number) << setting.name;
                    EXPECT_EQ(setting.values[v].label, tool->values[v].label) << setting.name;
                }
            }
        }
        // The lock's two values are the two the tool lists for it.
        const ConfigMemory* lock = nullptr;
        for (const ConfigMemory& memory : script.memories)
            if (memory.lock)
                lock = &memory;
        ASSERT_NE(lock, nullptr);
        ConfMemory ownLock;
        ownLock.name = "lock";
        ownLock.size = lock->settings.front().mask == 0xFFFFFFFF ? 4 : 1;
        const auto values = LockValuesFor(family, ownLock, 0xFF);
        ASSERT_TRUE(values.has_value());
        const ConfigSetting& tool = lock->settings.front();
        EXPECT_NE(tool.Value(tool.ValueIn(values->unlocked)), nullptr);
        EXPECT_NE(tool.Value(tool.ValueIn(values->locked)), nullptr);
        EXPECT_NE(values->unlocked, values->locked);
    }
}

TEST(ModernFuseModelTest, HexTextsAndTheToolsByteLists)
{
    EXPECT_EQ(HexValue(0x62, 1), "0x62");
    EXPECT_EQ(HexValue(0x3, 2), "0x0003");
    EXPECT_EQ(HexValue(0x5CC5C55C, 4), "0x5cc5c55c");
    EXPECT_EQ(ByteListText(0x62, 1), "0x62");
    EXPECT_EQ(ByteListText(0xA33A3AA3, 4), "0xa3,0x3a,0x3a,0xa3");
    EXPECT_EQ(ByteListText(0xB452, 2), "0x52,0xb4");

    struct Row {
        const char* text;
        std::uint32_t size;
        std::optional<std::uint32_t> value;
    };
    const Row rows[] = {
        {"0x0\n", 1, 0x00},
        {"0xc5\n", 1, 0xC5},
        {"0x5c,0xc5,0xc5,0x5c\n", 4, 0x5CC5C55C},
        {"0x3,0x0\n", 2, 0x0003},
        {"0x3 0x0\r\n", 2, 0x0003},
        {"0xc5", 1, 0xC5},
        {"0x5c,0xc5\n", 4, std::nullopt},
        {"0xc5,0x00\n", 1, std::nullopt},
        {"0x1ff\n", 1, std::nullopt},
        {"c5\n", 1, std::nullopt},
        {"0x\n", 1, std::nullopt},
        {"0xc5x\n", 1, std::nullopt},
        {"", 1, std::nullopt},
        {"0xc5\n", 0, std::nullopt},
        {"0x1,0x2,0x3,0x4,0x5\n", 5, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseByteList(row.text, row.size), row.value) << row.text;
}

class ModernModelOnDebianTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (DebianDetails().parts.empty())
            GTEST_SKIP() << testing::kDebianConf << " is not installed";
    }
    static const PartDetails& Part(const char* id) { return *DebianDetails().FindPart(id); }
};

TEST_F(ModernModelOnDebianTest, SettingsFromTheToolOrBitsAndTheGuardsNames)
{
    const ModernFuseModel named(Part("t1614"), ParseConfigScript(RecordedAnswer("7.3-t1614-config-a-vv.log")));
    EXPECT_TRUE(named.NamesFromTool());
    ASSERT_EQ(named.Fuses().size(), 8u);
    EXPECT_EQ(named.Fuses()[1].memory.Caption(), "bodcfg (fuse1)");
    EXPECT_FALSE(named.Fuses()[1].ShowsBits());
    std::vector<std::string> bodcfg;
    for (const ConfigSetting& setting : named.Fuses()[1].settings)
        bodcfg.push_back(setting.name);
    EXPECT_THAT(bodcfg, ElementsAre("bodsleep", "bodactive", "bodsampfreq", "bodlevel"));

    // Debian's 7.1 answers with its usage text: the bits, and the one setting
    // the guard watches by name.
    const ModernFuseModel bits(Part("t1614"), ParseConfigScript(RecordedAnswer("7.1-t1614-config-T.log")));
    EXPECT_FALSE(bits.NamesFromTool());
    for (const ModernFuse& fuse : bits.Fuses()) {
        EXPECT_TRUE(fuse.ShowsBits());
        EXPECT_EQ(fuse.settings.size(), fuse.memory.name == "fuse5" ? 1u : 0u) << fuse.memory.name;
    }
    EXPECT_EQ(bits.Fuses()[4].settings[0].name, "rstpincfg");
}

TEST_F(ModernModelOnDebianTest, EditsOfBytesNotReadAreRefused)
{
    ModernFuseModel model(Part("t1614"), ConfigScript{});
    EXPECT_FALSE(model.SetBit(1, 6, true));
    EXPECT_FALSE(model.SetSetting(4, 0, 0));
    EXPECT_FALSE(model.SetLock(LockChoice::Locked));
    EXPECT_TRUE(model.Changes().empty());

    model.SetRead("fuse1", 0x00);
    model.SetRead("fuse5", 0xF6);
    EXPECT_TRUE(model.SetBit(1, 6, true));
    EXPECT_FALSE(model.SetBit(1, 8, true));
    EXPECT_FALSE(model.SetBit(0, 0, true));  // wdtcfg was not read
    EXPECT_TRUE(model.SetSetting(4, 0, 0));  // rstpincfg gpio
    EXPECT_FALSE(model.SetSetting(4, 0, 3));  // reserved on tinyAVR 1, and not as read
    EXPECT_FALSE(model.SetLock(LockChoice::Locked));  // the lock was not read
    std::vector<std::string> changes;
    for (const MemoryChange& change : model.Changes())
        changes.push_back(change.Text() + " | " + change.WriteArgument());
    EXPECT_THAT(changes, ElementsAre("bodcfg 0x00 -> 0x40 | -U fuse1:w:0x40:m",
                                     "syscfg0 0xf6 -> 0xf2 | -U fuse5:w:0xf2:m"));
    EXPECT_TRUE(model.Fuses()[4].SettingChanged(0));
    model.RevertEdits();
    EXPECT_TRUE(model.Changes().empty());
}

TEST_F(ModernModelOnDebianTest, TheLockIsAChoiceAndAKeyIsWrittenWhole)
{
    struct Row {
        const char* part;
        std::uint32_t read;
        std::vector<LockChoice> choices;
        const char* lockedChange;  // "" when locking is not offered
    };
    const Row rows[] = {
        {"t1614", 0xC5, {LockChoice::Unlocked, LockChoice::Locked}, "lock 0xc5 -> 0x3a | -U lock:w:0x3a:m"},
        {"m4809", 0xC5, {LockChoice::Unlocked, LockChoice::Locked}, "lock 0xc5 -> 0x3a | -U lock:w:0x3a:m"},
        {"avr128da48", 0x5CC5C55C, {LockChoice::Unlocked, LockChoice::Locked},
         "lock 0x5cc5c55c -> 0xa33a3aa3 | -U lock:w:0xa3,0x3a,0x3a,0xa3:m"},
        {"t10", 0xFF, {LockChoice::Unlocked, LockChoice::Locked}, "lockbits 0xff -> 0xfc | -U lockbits:w:0xfc:m"},
        // A value that is neither stays on offer as read.
        {"t1614", 0x7F, {LockChoice::Unlocked, LockChoice::Locked, LockChoice::AsRead},
         "lock 0x7f -> 0x3a | -U lock:w:0x3a:m"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.part);
        ModernFuseModel model(Part(row.part), ConfigScript{});
        model.SetRead(model.Lock()->memory.name, row.read);
        EXPECT_EQ(model.Lock()->Choices(), row.choices);
        EXPECT_TRUE(model.Changes().empty());
        ASSERT_TRUE(model.SetLock(LockChoice::Locked));
        ASSERT_EQ(model.Changes().size(), 1u);
        EXPECT_EQ(model.Changes()[0].Text() + " | " + model.Changes()[0].WriteArgument(), row.lockedChange);
        EXPECT_EQ(model.Lock()->Choice(), LockChoice::Locked);
        ASSERT_TRUE(model.SetLock(LockChoice::Unlocked));
        EXPECT_EQ(model.Changes().empty(), row.read != 0x7F);
    }
    // A lock whose size is not the family's is only shown.
    PartDetails odd = Part("t1614");
    odd.locks.front().size = 2;
    ModernFuseModel model(odd, ConfigScript{});
    model.SetRead("lock", 0xC5C5);
    EXPECT_THAT(model.Lock()->Choices(), ElementsAre(LockChoice::AsRead));
    EXPECT_FALSE(model.SetLock(LockChoice::Locked));
}

// Each rule of the guard, with the change that trips it and its harmless
// neighbours, judged against the values read.
TEST(ModernGuardTest, EachRuleAndItsHarmlessNeighbours)
{
    struct Row {
        const char* label;
        const char* desc;
        std::uint32_t modes;
        const char* memory;
        std::uint32_t size;
        std::uint32_t read, edited;
        const char* warning;  // "" for none
        bool typed;
    };
    const Row rows[] = {
        {"tiny reset pin to GPIO", "ATtiny1614", kPmUpdi, "fuse5", 1, 0xF6, 0xF2,
         "syscfg0 0xf6 -> 0xf2: the reset pin (RSTPINCFG) becomes GPIO: UPDI is lost, and only a 12 V pulse", false},
        {"tiny reset pin to RESET", "ATtiny202", kPmUpdi, "fuse5", 1, 0xF6, 0xFA, "becomes RESET", false},
        {"tiny 1 reserved", "ATtiny3216", kPmUpdi, "fuse5", 1, 0xF6, 0xFE, "becomes a reserved setting", false},
        {"tiny 2 alternative reset keeps UPDI", "ATtiny3224", kPmUpdi, "fuse5", 1, 0xF6, 0xFE, "", false},
        {"tiny back to UPDI", "ATtiny1614", kPmUpdi, "fuse5", 1, 0xF2, 0xF6, "", false},
        {"tiny other bits of syscfg0", "ATtiny1614", kPmUpdi, "fuse5", 1, 0xF6, 0xF7, "", false},
        {"mega reset pin is the reset pin's", "ATmega4809", kPmUpdi, "fuse5", 1, 0xF6, 0xFE, "", false},
        {"DA reset pin is the reset pin's", "AVR128DA48", kPmUpdi, "fuse5", 1, 0xC0, 0xC8, "", false},
        {"DD UPDI pin to GPIO", "AVR64DD32", kPmUpdi, "fuse5", 1, 0xD0, 0xC0,
         "syscfg0 0xd0 -> 0xc0: the UPDI pin (UPDIPINCFG) becomes GPIO", false},
        {"EA UPDI pin to GPIO", "AVR16EA28", kPmUpdi, "fuse5", 1, 0xD0, 0xC0, "UPDIPINCFG", false},
        {"EB UPDI pin to GPIO", "AVR16EB32", kPmUpdi, "fuse5", 1, 0xD0, 0xC0, "UPDIPINCFG", false},
        {"DU UPDI pin to GPIO", "AVR64DU28", kPmUpdi, "fuse5", 1, 0xD0, 0xC0, "UPDIPINCFG", false},
        {"DD reset pin alone", "AVR64DD32", kPmUpdi, "fuse5", 1, 0xD0, 0xD8, "", false},
        {"EB access disabled for good", "AVR16EB32", kPmUpdi, "fusea", 2, 0x0003, 0xB452,
         "pdicfg 0x0003 -> 0xb452: NVM access through UPDI is disabled for good", true},
        {"DU access disabled for good", "AVR64DU28", kPmUpdi, "fusea", 2, 0x0003, 0xB451, "disabled for good", true},
        {"EB level alone", "AVR16EB32", kPmUpdi, "fusea", 2, 0x0003, 0x0002, "half of the permanent", false},
        {"EB key alone", "AVR16EB32", kPmUpdi, "fusea", 2, 0x0003, 0xB453, "half of the permanent", false},
        {"EB back to basic", "AVR16EB32", kPmUpdi, "fusea", 2, 0x0002, 0x0003, "", false},
        {"t10 RSTDISBL programmed", "ATtiny10", kPmTpi, "fuse", 1, 0xFF, 0xFE,
         "fuse 0xff -> 0xfe: RSTDISBL programmed: the reset pin becomes an I/O pin, and TPI then answers only with 12 V",
         false},
        {"t10 RSTDISBL unprogrammed", "ATtiny10", kPmTpi, "fuse", 1, 0xFE, 0xFF, "", false},
        {"t10 WDTON", "ATtiny10", kPmTpi, "fuse", 1, 0xFF, 0xFD, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PartDetails part = Named(row.desc, "", row.modes);
        ConfMemory fuse;
        fuse.name = row.memory;
        fuse.size = row.size;
        fuse.aliases = {row.memory == std::string("fuse5") ? "syscfg0" : row.memory == std::string("fusea") ? "pdicfg" : ""};
        if (fuse.aliases.front().empty())
            fuse.aliases.clear();
        part.fuses = {fuse};
        ModernFuseModel model(part, ConfigScript{});
        model.SetRead(row.memory, row.read);
        for (int bit = 0; bit < static_cast<int>(8 * row.size); ++bit)
            ASSERT_TRUE(model.SetBit(0, bit, ((row.edited >> bit) & 1u) != 0));
        const std::vector<GuardWarning> warnings = ModernGuardWarnings(model);
        if (std::string(row.warning).empty()) {
            EXPECT_TRUE(warnings.empty()) << warnings.front().text;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_THAT(warnings[0].text, HasSubstr(row.warning));
        EXPECT_EQ(warnings[0].nameMustBeTyped, row.typed);
    }
}

TEST(ModernGuardTest, ALockOtherThanUnlockedAndTheQuestions)
{
    PartDetails part = Named("AVR128DA48", "avr128da48", kPmUpdi);
    ConfMemory lock;
    lock.name = "lock";
    lock.size = 4;
    part.locks = {lock};
    ModernFuseModel model(part, ConfigScript{});
    model.SetRead("lock", 0x5CC5C55C);
    EXPECT_TRUE(ModernGuardWarnings(model).empty());
    ASSERT_TRUE(model.SetLock(LockChoice::Locked));
    const std::vector<GuardWarning> warnings = ModernGuardWarnings(model);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "lock 0x5cc5c55c -> 0xa33a3aa3: the chip is locked: it can no longer be read or written "
                                "until a chip erase, which loses Flash and EEPROM.");
    EXPECT_EQ(ModernWarningText(warnings), "Warning! This write can lock you out of the chip.\n\n" + warnings[0].text +
                                               "\n\nGo on and write these bytes anyway?");
    // Back to unlocked from a value read that was neither is no warning.
    model.SetRead("lock", 0x5CC5C55D);
    ASSERT_TRUE(model.SetLock(LockChoice::Unlocked));
    EXPECT_TRUE(ModernGuardWarnings(model).empty());

    EXPECT_TRUE(TypedNameMatches(model, "AVR128DA48"));
    EXPECT_TRUE(TypedNameMatches(model, " avr128da48 \n"));
    EXPECT_FALSE(TypedNameMatches(model, "avr128da4"));
    EXPECT_FALSE(TypedNameMatches(model, ""));
    EXPECT_THAT(TypeNameQuestion(model, {{"x", false}, {"pdicfg 0x0003 -> 0xb452: gone", true}}),
                HasSubstr("\npdicfg 0x0003 -> 0xb452: gone\n\nType the part's name, AVR128DA48, to write it anyway:"));
}

}  // namespace
}  // namespace velmora
