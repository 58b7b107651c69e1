// Debian's avrdude 7.1, unmodified, with its serialupdi programmer straight
// at the board's serial UPDI adapter: what the tool reads, writes and fails
// at agrees with the data sheets of the three chips (the facts and their
// sections: tests/board/UpdiParts.cpp and tests/board/README.md). Every case
// has a board and a folder of its own; each avrdude run takes a fraction of
// a second, a run against a deaf chip about three (the tool's own timeouts).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTool = "/usr/bin/avrdude";

// What a memory of `size` bytes holds after `bytes` were written to its start.
Bytes Padded(Bytes bytes, std::size_t size)
{
    bytes.resize(size, 0xFF);
    return bytes;
}

// A short message where two memories differ (a whole Flash printed byte by
// byte helps nobody).
::testing::AssertionResult Same(const Bytes& actual, const Bytes& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size();
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
    if (mismatch.first != actual.end())
        return ::testing::AssertionFailure() << "first difference at 0x" << std::hex
                                             << (mismatch.first - actual.begin()) << ": 0x"
                                             << int{*mismatch.first} << ", expected 0x" << int{*mismatch.second};
    return ::testing::AssertionSuccess();
}

struct ToolRun {
    int status = -1;
    std::string log;
};

// The facts of one part the tests check, from its data sheet.
struct Part {
    const char* id;
    const char* signature;  // as avrdude prints it
    std::size_t flashSize;
    std::size_t flashPage;
    std::size_t eepromSize;
    std::size_t userRowSize;
    std::vector<std::pair<const char*, std::uint8_t>> factoryFuses;
    const char* lockWrite;   // the value that locks the chip, as avrdude's -U takes it
    Bytes unlocked;          // the lock memory of an unlocked chip
    std::uint8_t syscfg0;    // factory SYSCFG0 (fuse5), EESAVE in bit 0
};

const Part kTiny = {"t1614", "0x1e9422", 0x4000, 64, 256, 32,
                    {{"fuse0", 0x00}, {"fuse1", 0x00}, {"fuse2", 0x7E}, {"fuse4", 0x00},
                     {"fuse5", 0xF6}, {"fuse6", 0xFF}, {"fuse7", 0x00}, {"fuse8", 0x00}},
                    "0x3a", {0xC5}, 0xF6};
const Part kMega = {"m4809", "0x1e9651", 0xC000, 128, 256, 64,
                    {{"fuse0", 0x00}, {"fuse1", 0x00}, {"fuse2", 0x7E}, {"fuse5", 0xF6},
                     {"fuse6", 0xFF}, {"fuse7", 0x00}, {"fuse8", 0x00}},
                    "0x3a", {0xC5}, 0xF6};
const Part kDa = {"avr128da48", "0x1e9708", 0x20000, 512, 512, 32,
                  {{"fuse0", 0x00}, {"fuse1", 0x00}, {"fuse2", 0x00}, {"fuse5", 0xC0},
                   {"fuse6", 0x00}, {"fuse7", 0x00}, {"fuse8", 0x00}},
                  "0xa3,0x3a,0x3a,0xa3", {0x5C, 0xC5, 0xC5, 0x5C}, 0xC0};

const Part& PartById(const std::string& id)
{
    for (const Part* part : {&kTiny, &kMega, &kDa})
        if (id == part->id)
            return *part;
    throw std::invalid_argument(id);
}

// One board with the part's chip in a temporary folder of its own, and
// avrdude run straight at it.
class UpdiBench {
public:
    explicit UpdiBench(const Part& part) : part_(part)
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-updi-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        board_ = std::make_unique<SimulatedBoard>(folder_ / "board", UpdiChipOnBoard{part.id});
    }
    ~UpdiBench()
    {
        board_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    UpdiBench(const UpdiBench&) = delete;
    UpdiBench& operator=(const UpdiBench&) = delete;

    SimulatedBoard& Board() { return *board_; }
    // Stops the board for good; its memories stay in the folder.
    void Unplug() { board_.reset(); }

    // avrdude -c serialupdi on the board's terminal with the bench's part.
    ToolRun Avrdude(const std::string& arguments)
    {
        const std::string log = File("run" + std::to_string(++runs_) + ".log");
        ToolRun run;
        run.status = RunAvrdudeDirectly("-c serialupdi -P " + board_->Port() + " -p " + part_.id + " " + arguments,
                                        log);
        run.log = ReadWhole(log);
        return run;
    }

    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    void Write(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Read(const std::string& name) const
    {
        const std::string text = ReadWhole(File(name));
        return {text.begin(), text.end()};
    }

    // Reads the memories into files named after them, whole (-D: avrdude
    // 7.1 would otherwise leave the Flash's trailing 0xFF bytes out of the
    // file); the run's result.
    ToolRun ReadMemories(const std::vector<std::string>& memories)
    {
        std::string arguments = "-D -q";
        for (const std::string& memory : memories)
            arguments += " -U " + memory + ":r:" + File(memory + ".bin") + ":r";
        return Avrdude(arguments);
    }

    // For a failure message: the run's log and the board's.
    std::string Context(const ToolRun& run) const
    {
        return "--- avrdude ---\n" + run.log + "--- board ---\n" + ReadWhole(folder_ / "board" / "board.log");
    }

private:
    const Part& part_;
    fs::path folder_;
    std::unique_ptr<SimulatedBoard> board_;
    int runs_ = 0;
};

class UpdiBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kTool))
            GTEST_SKIP() << "Debian's avrdude is not installed";
    }
};

class UpdiBoardPartTest : public UpdiBoardTest, public ::testing::WithParamInterface<std::string> {
protected:
    const Part& part() const { return PartById(GetParam()); }
};

std::string PartName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// The signature the data sheet gives, and the part's own signature check
// when the tool is told another part.
TEST_P(UpdiBoardPartTest, SignatureIsTheDataSheets)
{
    UpdiBench bench(part());
    const ToolRun run = bench.Avrdude("");
    EXPECT_EQ(run.status, 0) << bench.Context(run);
    EXPECT_NE(run.log.find(std::string("device signature = ") + part().signature + " (probably " + part().id + ")"),
              std::string::npos)
        << bench.Context(run);
}

// Written memories are read back whole after the board was unplugged and
// plugged in; a write reaching past a page boundary into a part page
// leaves the rest erased. The user row goes through its own key.
TEST_P(UpdiBoardPartTest, MemoriesKeepWhatWasWritten)
{
    UpdiBench bench(part());
    const Bytes program = Pattern(2 * part().flashPage + 7, 0x5eed);
    const Bytes data = Pattern(40, 0xee);
    const Bytes row = Pattern(20, 0x0f);
    bench.Write("program.bin", program);
    bench.Write("data.bin", data);
    bench.Write("row.bin", row);
    const ToolRun write = bench.Avrdude("-U flash:w:" + bench.File("program.bin") + ":r -U eeprom:w:" +
                                        bench.File("data.bin") + ":r -U userrow:w:" + bench.File("row.bin") + ":r");
    ASSERT_EQ(write.status, 0) << bench.Context(write);
    EXPECT_NE(write.log.find(std::to_string(program.size()) + " bytes of flash verified"), std::string::npos)
        << bench.Context(write);

    bench.Board().Restart();
    const ToolRun read = bench.ReadMemories({"flash", "eeprom", "userrow"});
    ASSERT_EQ(read.status, 0) << bench.Context(read);
    EXPECT_TRUE(Same(bench.Read("flash.bin"), Padded(program, part().flashSize)));
    EXPECT_TRUE(Same(bench.Read("eeprom.bin"), Padded(data, part().eepromSize)));
    EXPECT_TRUE(Same(bench.Read("userrow.bin"), Padded(row, part().userRowSize)));
}

// Programming only clears Flash bits: a second write without an erase (-D)
// leaves the old bits AND the new, and the tool's verification says so.
TEST_P(UpdiBoardPartTest, FlashWrittenWithoutEraseHoldsTheAndOfBothWrites)
{
    UpdiBench bench(part());
    const Bytes first = Pattern(part().flashPage + 3, 0xa1);
    const Bytes second = Pattern(part().flashPage + 3, 0xb2);
    bench.Write("first.bin", first);
    bench.Write("second.bin", second);
    const ToolRun erased = bench.Avrdude("-U flash:w:" + bench.File("first.bin") + ":r");
    ASSERT_EQ(erased.status, 0) << bench.Context(erased);
    const ToolRun unerased = bench.Avrdude("-D -U flash:w:" + bench.File("second.bin") + ":r");
    EXPECT_EQ(unerased.status, 1) << bench.Context(unerased);
    EXPECT_NE(unerased.log.find("verification mismatch"), std::string::npos) << bench.Context(unerased);

    Bytes both(first.size());
    std::transform(first.begin(), first.end(), second.begin(), both.begin(), std::bit_and<>());
    const ToolRun read = bench.ReadMemories({"flash"});
    ASSERT_EQ(read.status, 0) << bench.Context(read);
    EXPECT_TRUE(Same(bench.Read("flash.bin"), Padded(both, part().flashSize)));
}

// Every fuse and the lock read as the data sheet's factory values.
TEST_P(UpdiBoardPartTest, FusesAndLockReadTheFactoryValues)
{
    UpdiBench bench(part());
    std::vector<std::string> memories = {"lock"};
    for (const auto& [fuse, value] : part().factoryFuses)
        memories.push_back(fuse);
    const ToolRun read = bench.ReadMemories(memories);
    ASSERT_EQ(read.status, 0) << bench.Context(read);
    for (const auto& [fuse, value] : part().factoryFuses)
        EXPECT_EQ(bench.Read(std::string(fuse) + ".bin"), Bytes{value}) << fuse;
    EXPECT_EQ(bench.Read("lock.bin"), part().unlocked);
}

// Each fuse written to a value of its own lands in its own byte and stays
// there across a power cycle; the lock is untouched. (SYSCFG0 keeps the
// reset pin as it is: the reset pin has a test of its own.)
TEST_P(UpdiBoardPartTest, EachFuseWriteChangesItsOwnByte)
{
    UpdiBench bench(part());
    std::string arguments = "-q";
    std::vector<std::pair<std::string, std::uint8_t>> written;
    std::uint8_t next = 0x11;
    for (const auto& [fuse, factory] : part().factoryFuses) {
        const std::uint8_t value = std::string(fuse) == "fuse5" ? factory | 0x01 : next;
        next = static_cast<std::uint8_t>(next + 0x11);
        written.emplace_back(fuse, value);
        arguments += " -U " + std::string(fuse) + ":w:" + std::to_string(value) + ":m";
    }
    const ToolRun write = bench.Avrdude(arguments);
    ASSERT_EQ(write.status, 0) << bench.Context(write);

    bench.Board().Restart();
    std::vector<std::string> memories = {"lock"};
    for (const auto& [fuse, value] : written)
        memories.push_back(fuse);
    const ToolRun read = bench.ReadMemories(memories);
    ASSERT_EQ(read.status, 0) << bench.Context(read);
    for (const auto& [fuse, value] : written)
        EXPECT_EQ(bench.Read(fuse + ".bin"), Bytes{value}) << fuse;
    EXPECT_EQ(bench.Read("lock.bin"), part().unlocked);
}

INSTANTIATE_TEST_SUITE_P(Parts, UpdiBoardPartTest, ::testing::Values("t1614", "m4809", "avr128da48"), PartName);

// A part typed that is not the chip: the tool's signature check stops it.
TEST_F(UpdiBoardTest, AnotherPartTypedFailsTheSignatureCheck)
{
    UpdiBench bench(kTiny);
    const std::string port = bench.Board().Port();
    const std::string log = bench.File("wrong.log");
    EXPECT_EQ(RunAvrdudeDirectly("-c serialupdi -P " + port + " -p t3216", log), 1) << ReadWhole(log);
    EXPECT_NE(ReadWhole(log).find("expected signature for ATtiny3216 is 1E 95 21"), std::string::npos)
        << ReadWhole(log);
}

// Chip erase. Unlocked, it goes through the NVM controller; a lock written
// and read back in one session acts from the next reset on, also after a
// power cycle, and the locked chip gives the tool nothing (the signature
// check fails, no file is written) until the chip erase key (-e). Either
// way the Flash is erased and the lock cleared; the EEPROM is kept with
// EESAVE, except on an AVR DA that was locked; user row and fuses stay.
struct EraseCase {
    const Part* part;
    bool locked;
    bool eepromSave;
    bool eepromKept;
};

void PrintTo(const EraseCase& erase, std::ostream* out)
{
    *out << erase.part->id << (erase.locked ? " locked" : "") << (erase.eepromSave ? " with EESAVE" : "");
}

class UpdiChipEraseTest : public UpdiBoardTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(UpdiChipEraseTest, ChipEraseErasesWhatTheDataSheetSays)
{
    const EraseCase& row = GetParam();
    const Part& part = *row.part;
    UpdiBench bench(part);
    const std::uint8_t syscfg0 = row.eepromSave ? part.syscfg0 | 0x01 : part.syscfg0;
    const Bytes data = Pattern(24, 0x77);
    const Bytes userRow = Pattern(8, 0x88);
    bench.Write("program.bin", Pattern(100, 0x99));
    bench.Write("data.bin", data);
    bench.Write("row.bin", userRow);
    const ToolRun write = bench.Avrdude(
        "-U flash:w:" + bench.File("program.bin") + ":r -U eeprom:w:" + bench.File("data.bin") + ":r -U userrow:w:" +
        bench.File("row.bin") + ":r -U fuse5:w:" + std::to_string(syscfg0) + ":m" +
        (row.locked ? std::string(" -U lock:w:") + part.lockWrite + ":m" : ""));
    ASSERT_EQ(write.status, 0) << bench.Context(write);

    if (row.locked) {
        EXPECT_NE(write.log.find("of lock verified"), std::string::npos) << bench.Context(write);
        bench.Board().Restart();
        const ToolRun locked = bench.ReadMemories({"flash"});
        EXPECT_EQ(locked.status, 1) << bench.Context(locked);
        EXPECT_NE(locked.log.find("device is locked"), std::string::npos) << bench.Context(locked);
        EXPECT_NE(locked.log.find("double check chip"), std::string::npos) << bench.Context(locked);
        EXPECT_FALSE(fs::exists(bench.File("flash.bin")));
    }
    const ToolRun erase = bench.Avrdude("-e");
    ASSERT_EQ(erase.status, 0) << bench.Context(erase);
    EXPECT_NE(erase.log.find("erasing chip"), std::string::npos) << bench.Context(erase);

    const ToolRun read = bench.ReadMemories({"flash", "eeprom", "userrow", "fuse5", "lock"});
    ASSERT_EQ(read.status, 0) << bench.Context(read);
    EXPECT_TRUE(Same(bench.Read("flash.bin"), Bytes(part.flashSize, 0xFF)));
    EXPECT_TRUE(Same(bench.Read("eeprom.bin"),
                     row.eepromKept ? Padded(data, part.eepromSize) : Bytes(part.eepromSize, 0xFF)));
    EXPECT_TRUE(Same(bench.Read("userrow.bin"), Padded(userRow, part.userRowSize)));
    EXPECT_EQ(bench.Read("fuse5.bin"), Bytes{syscfg0});
    EXPECT_EQ(bench.Read("lock.bin"), part.unlocked);
}

INSTANTIATE_TEST_SUITE_P(Parts, UpdiChipEraseTest,
                         ::testing::Values(EraseCase{&kTiny, false, false, false}, EraseCase{&kTiny, false, true, true},
                                           EraseCase{&kDa, false, true, true}, EraseCase{&kTiny, true, false, false},
                                           EraseCase{&kTiny, true, true, true}, EraseCase{&kMega, true, true, true},
                                           EraseCase{&kDa, true, true, false}),
                         [](const auto& info) {
                             return std::string(info.param.part->id) + (info.param.locked ? "_locked" : "") +
                                    (info.param.eepromSave ? "_eesave" : "");
                         });

// The reset pin: on the tinyAVR the UPDI shares it, and RSTPINCFG set to
// GPIO or RESET leaves the chip deaf from the next session on, through a
// power cycle, until a fresh chip; the megaAVR and the AVR DA have a UPDI
// pin of their own and answer whatever their reset pin is.
struct ResetPinCase {
    const Part* part;
    std::uint8_t syscfg0;
    bool deaf;
};

void PrintTo(const ResetPinCase& pin, std::ostream* out)
{
    *out << pin.part->id << " SYSCFG0 0x" << std::hex << int{pin.syscfg0};
}

class UpdiResetPinTest : public UpdiBoardTest, public ::testing::WithParamInterface<ResetPinCase> {};

TEST_P(UpdiResetPinTest, ResetPinTakenFromTheUpdiLeavesTheChipDeaf)
{
    const Part& part = *GetParam().part;
    const std::uint8_t syscfg0 = GetParam().syscfg0;
    UpdiBench bench(part);
    const ToolRun write = bench.Avrdude("-U fuse5:w:" + std::to_string(syscfg0) + ":m");
    ASSERT_EQ(write.status, 0) << bench.Context(write);
    EXPECT_NE(write.log.find("1 byte of fuse5/syscfg0 verified"), std::string::npos) << bench.Context(write);

    if (!GetParam().deaf) {
        const ToolRun read = bench.ReadMemories({"fuse5"});
        ASSERT_EQ(read.status, 0) << bench.Context(read);
        EXPECT_EQ(bench.Read("fuse5.bin"), Bytes{syscfg0});
        return;
    }
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a power cycle" : "the next session");
        if (restarted)
            bench.Board().Restart();
        const ToolRun deaf = bench.ReadMemories({"fuse5"});
        EXPECT_EQ(deaf.status, 1) << bench.Context(deaf);
        EXPECT_NE(deaf.log.find("UPDI link initialization failed"), std::string::npos) << bench.Context(deaf);
    }
    bench.Board().Restart(/*fresh=*/true);
    const ToolRun fresh = bench.ReadMemories({"fuse5"});
    ASSERT_EQ(fresh.status, 0) << bench.Context(fresh);
    EXPECT_EQ(bench.Read("fuse5.bin"), Bytes{part.syscfg0});
}

INSTANTIATE_TEST_SUITE_P(Parts, UpdiResetPinTest,
                         ::testing::Values(ResetPinCase{&kTiny, 0xF2, true}, ResetPinCase{&kTiny, 0xFA, true},
                                           ResetPinCase{&kMega, 0xFE, false}, ResetPinCase{&kDa, 0xC8, false}),
                         [](const auto& info) {
                             std::ostringstream name;
                             name << info.param.part->id << "_syscfg0_" << std::hex << int{info.param.syscfg0};
                             return name.str();
                         });

// The board refuses, saying why, a part it does not have and a folder that
// holds another part's chip; nothing in the folder is lost.
TEST_F(UpdiBoardTest, BoardRefusesAnUnknownPartAndAnotherPartsFolder)
{
    UpdiBench bench(kTiny);
    const Bytes program = Pattern(64, 0x31);
    bench.Write("program.bin", program);
    ASSERT_EQ(bench.Avrdude("-U flash:w:" + bench.File("program.bin") + ":r").status, 0);
    bench.Unplug();
    const fs::path folder = fs::path(bench.File("board"));
    const std::string kept = ReadWhole(folder / "flash.bin");
    ASSERT_EQ(kept.substr(0, program.size()), std::string(program.begin(), program.end()));
    for (const auto& [part, message] : {std::pair{"t9999", "no UPDI part t9999"},
                                        std::pair{"m4809", "holds the memories of a t1614, not of a m4809"}}) {
        SCOPED_TRACE(part);
        try {
            SimulatedBoard other(folder, UpdiChipOnBoard{part}, /*fresh=*/false);
            ADD_FAILURE() << "the board started";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(ReadWhole(folder / "flash.bin"), kept);
}

}  // namespace
}  // namespace velmora::testing
