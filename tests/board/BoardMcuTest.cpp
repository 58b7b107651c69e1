// The board's MCU counts through the boot loaders' flag waits without
// simulating each pass; that must change nothing the loader does. Two MCUs
// run the same loader side by side, one instruction by instruction and one
// skipping, and are compared every 1000 cycles: the cycle they stand at, the
// next instruction, the status register, every working and I/O register and
// every byte of SRAM, and each byte they sent with the cycle it went out.
// The session is what avrdude does with a loader (a sync, the signature, a
// page written and read back), then silence until the loader's own timeout
// (the watchdog of Optiboot, the pass count of ATmegaBOOT) starts the
// application; at the end Flash and EEPROM are compared too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/board/BoardMcu.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"

namespace velmora::board {
namespace {

using velmora::testing::BootLoader;
using velmora::testing::BootLoaderPath;
using velmora::testing::Pattern;
using velmora::testing::ReadWhole;
using velmora::testing::TemporaryFolder;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kCyclesPerMicrosecond = 16;
constexpr std::uint64_t kStep = 1000;  // cycles between two comparisons
constexpr std::uint32_t kLowestLoaderStart = 0x7800;
constexpr std::uint8_t kInSync = 0x14;
constexpr std::uint8_t kOk = 0x10;
constexpr std::uint8_t kEop = 0x20;

struct Input {
    std::uint64_t atMicroseconds;
    Bytes bytes;
};

// The STK500 commands avrdude's arduino programmer sends, each with the
// answer a loader gives.
struct Session {
    std::vector<Input> inputs;
    Bytes answers;

    void Add(std::uint64_t atMicroseconds, Bytes command, const Bytes& answer)
    {
        inputs.push_back({atMicroseconds, std::move(command)});
        answers.push_back(kInSync);
        answers.insert(answers.end(), answer.begin(), answer.end());
        answers.push_back(kOk);
    }
};

// A page of `memory` ('F' Flash, 'E' EEPROM) written at a word address and
// read back, after the sync and the signature, then the end of programming.
Session PageSession(char memory, const Bytes& page)
{
    const auto size = static_cast<std::uint8_t>(page.size());
    const Bytes loadAddress = {0x55, 0x00, 0x01, kEop};  // word 0x0100, byte 0x0200
    Bytes program = {0x64, 0x00, size, static_cast<std::uint8_t>(memory)};
    program.insert(program.end(), page.begin(), page.end());
    program.push_back(kEop);
    Session session;
    session.Add(500000, {0x30, kEop}, {});
    session.Add(520000, {0x75, kEop}, {0x1E, 0x95, 0x0F});
    session.Add(540000, loadAddress, {});
    session.Add(560000, program, {});
    session.Add(600000, loadAddress, {});
    session.Add(620000, {0x74, 0x00, size, static_cast<std::uint8_t>(memory), kEop}, page);
    session.Add(660000, {0x51, kEop}, {});
    return session;
}

struct LoaderCase {
    const char* name;
    BootLoader loader;
    char memory;
    std::size_t pageSize;
    std::uint64_t skippedMicrosecondsAtLeast;
};

class BoardMcuTest : public ::testing::TestWithParam<LoaderCase> {};

// Where two data spaces first differ, for the failure message.
std::string FirstDifference(const Bytes& expected, const Bytes& actual)
{
    if (expected.size() != actual.size())
        return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
    const auto at = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (at.first == expected.end())
        return "none";
    return "data address " + std::to_string(at.first - expected.begin()) + ": " + std::to_string(*at.first) +
           " stepped, " + std::to_string(*at.second) + " skipping";
}

TEST_P(BoardMcuTest, SkippingFlagWaitsChangesNothingTheLoaderDoes)
{
    const LoaderCase& loader = GetParam();
    const std::string hex = BootLoaderPath(loader.loader);
    ASSERT_TRUE(std::filesystem::exists(hex)) << hex << " is missing (Debian's arduino-core-avr)";
    TemporaryFolder folder;
    const auto file = [&folder](const char* name) { return folder.Path() / name; };
    BoardMcu stepped(hex, file("stepped-flash.bin"), file("stepped-eeprom.bin"));
    BoardMcu skipping(hex, file("skipping-flash.bin"), file("skipping-eeprom.bin"));
    stepped.SetSkippingFlagWaits(false);

    // A Flash page starts with `rjmp .-2`: the erased Flash before it runs
    // into it, and the application then waits there for the next reset.
    Bytes page = Pattern(loader.pageSize, 0x9a6e);
    page[0] = 0xFF;
    page[1] = 0xCF;
    const Session session = PageSession(loader.memory, page);
    constexpr std::uint64_t kEnd = 2500000 * kCyclesPerMicrosecond;
    std::size_t next = 0;
    Bytes sentStepped;
    Bytes sentSkipping;
    bool leftTheLoader = false;
    while (stepped.CyclesSinceReset() < kEnd) {
        if (next < session.inputs.size() &&
            stepped.CyclesSinceReset() >= session.inputs[next].atMicroseconds * kCyclesPerMicrosecond) {
            stepped.Receive(session.inputs[next].bytes);
            skipping.Receive(session.inputs[next].bytes);
            ++next;
        }
        const bool steppedRuns = stepped.Run(kStep);
        const bool skippingRuns = skipping.Run(kStep);
        for (auto [mcu, sent] : {std::pair{&stepped, &sentStepped}, std::pair{&skipping, &sentSkipping}}) {
            sent->insert(sent->end(), mcu->Transmitted().begin(), mcu->Transmitted().end());
            mcu->Transmitted().clear();
        }
        const std::uint64_t cycle = stepped.CyclesSinceReset();
        ASSERT_EQ(skippingRuns, steppedRuns) << "at cycle " << cycle;
        ASSERT_EQ(skipping.CyclesSinceReset(), cycle);
        ASSERT_EQ(skipping.ProgramCounter(), stepped.ProgramCounter()) << "at cycle " << cycle;
        ASSERT_EQ(skipping.StatusRegister(), stepped.StatusRegister()) << "at cycle " << cycle;
        const Bytes data = stepped.DataSpace();
        ASSERT_TRUE(skipping.DataSpace() == data)
            << "at cycle " << cycle << ", first difference at " << FirstDifference(data, skipping.DataSpace());
        ASSERT_EQ(sentSkipping, sentStepped) << "at cycle " << cycle;
        ASSERT_EQ(skipping.TransmitCycles(), stepped.TransmitCycles()) << "at cycle " << cycle;
        leftTheLoader = leftTheLoader || stepped.ProgramCounter() < kLowestLoaderStart;
        if (!steppedRuns)
            break;  // crashed in the erased application space, both alike
    }
    EXPECT_EQ(next, session.inputs.size());
    EXPECT_EQ(sentStepped, session.answers);
    EXPECT_TRUE(leftTheLoader) << "the loader never timed out";
    stepped.Save();
    skipping.Save();
    EXPECT_TRUE(ReadWhole(file("skipping-flash.bin")) == ReadWhole(file("stepped-flash.bin")));
    EXPECT_TRUE(ReadWhole(file("skipping-eeprom.bin")) == ReadWhole(file("stepped-eeprom.bin")));
    // The waits were skipped: Optiboot's LED blink and its waits for the
    // tool, ATmegaBOOT's wait for a byte that counts its passes.
    EXPECT_GT(skipping.CyclesSkipped(), loader.skippedMicrosecondsAtLeast * kCyclesPerMicrosecond);
    EXPECT_EQ(stepped.CyclesSkipped(), 0u);
    EXPECT_LT(skipping.InstructionsSimulated(), stepped.InstructionsSimulated());
}

// Optiboot has no EEPROM access: its page goes to the Flash. ATmegaBOOT's
// goes to the EEPROM, through its wait for the EEPROM's write flag.
INSTANTIATE_TEST_SUITE_P(Loaders, BoardMcuTest,
                         ::testing::Values(LoaderCase{"Optiboot", BootLoader::Optiboot, 'F', 128, 500000},
                                           LoaderCase{"ATmegaBOOT", BootLoader::AtmegaBoot, 'E', 16, 500000}),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

// An Intel HEX file of one data record at `address`, and its end.
std::string HexFile(std::uint16_t address, const Bytes& bytes)
{
    Bytes record = {static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(address >> 8),
                    static_cast<std::uint8_t>(address & 0xFF), 0x00};
    record.insert(record.end(), bytes.begin(), bytes.end());
    std::uint8_t sum = 0;
    for (std::uint8_t byte : record)
        sum = static_cast<std::uint8_t>(sum + byte);
    record.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (std::uint8_t byte : record) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + "\n:00000001FF\n";
}

// A program that stores past the end of the SRAM (as an application of
// random bytes may, once a loader starts it) crashes the MCU until the next
// reset, and changes nothing outside the data space: the Flash saved after
// the crash is the one before it, and the reset starts the program again
// with the stack pointer at the end of the SRAM, to crash the same way.
TEST(BoardMcu, AStorePastTheSramCrashesTheMcuAndChangesNothingElse)
{
    TemporaryFolder folder;
    const auto hex = folder.Path() / "wild.hex";
    // ldi r30, 0xFE; ldi r31, 0xFF; ldi r16, 0x3F; st Z, r16; rjmp .-2
    std::ofstream(hex) << HexFile(0x7E00, {0xEE, 0xEF, 0xFF, 0xEF, 0x0F, 0xE3, 0x00, 0x83, 0xFF, 0xCF});
    const auto flash = folder.Path() / "flash.bin";
    BoardMcu mcu(hex.string(), flash, folder.Path() / "eeprom.bin");
    mcu.Save();
    const std::string flashBefore = ReadWhole(flash);
    ASSERT_EQ(flashBefore.size(), 0x8000u);
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        EXPECT_EQ(mcu.ProgramCounter(), 0x7E00u);
        const Bytes data = mcu.DataSpace();
        ASSERT_EQ(data.size(), 0x900u);
        EXPECT_EQ(data[0x5D] | data[0x5E] << 8, 0x08FF);  // SP at RAMEND
        EXPECT_FALSE(mcu.Run(1000));
        EXPECT_LT(mcu.CyclesSinceReset(), 1000u);
        EXPECT_FALSE(mcu.Run(1000)) << "a crashed MCU runs again only after a reset";
        mcu.Save();
        EXPECT_TRUE(ReadWhole(flash) == flashBefore);
        mcu.Reset();
    }
}

}  // namespace
}  // namespace velmora::board
