// Debian's avrdude 7.1, run directly, against the ISP board
// (velmora_sim_board --isp): every row is one board of its own with a chip
// fresh from the factory, and a few runs of the tool against it. The rows
// are what a user with an Arduino running ArduinoISP and an ATmega328P on
// its header sees; the chip's rules are in tests/board/Atmega328p.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/board/BoardTestSupport.h"
#include "tests/board/SimulatedBoard.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// The common start of every run: the board's programmer at its rate, the
// chip, no erase unless asked for (as Velmora runs it), the short log.
constexpr const char* kStk500v1 = "-c stk500v1 -b 19200 -p m328p -D -q ";
constexpr const char* kAvrisp = "-c avrisp -b 19200 -p m328p -D -q ";
constexpr const char* kRestart = "restart";            // unplugged and plugged in
constexpr const char* kRestartFresh = "restart fresh";  // --fresh: a new chip
constexpr const char* kBoardFile = "board file";        // a file the board keeps its chip in

// A chip that no longer enters programming mode, as ArduinoISP shows it.
constexpr const char* kDeaf = "Yikes!  Invalid device signature.";
constexpr const char* kMismatch = "verification mismatch";

struct Step {
    // The tool's arguments after "-P PORT" (kStk500v1 or kAvrisp first),
    // or kRestart / kRestartFresh, or kBoardFile to look at the board's
    // file `memory` (where no session can read a chip that does not answer).
    std::string run;
    int status = 0;
    std::string logHas = {};  // a text the run's log must hold
    // Then read this memory raw: it must start with `starts`, and every
    // byte after them must be `rest` (-1: not looked at).
    std::string memory = {};
    std::vector<int> starts = {};
    int rest = -1;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

std::string Isp(const std::string& args) { return kStk500v1 + args; }

Step Read(const std::string& memory, std::vector<int> starts, int rest = -1)
{
    return {"", 0, "", memory, std::move(starts), rest};
}

// The board's file of a memory, which it writes when a session ends and when
// it stops.
Step Kept(const std::string& file, std::vector<int> starts, int rest = -1)
{
    return {kBoardFile, 0, "", file, std::move(starts), rest};
}

// The program of TargetProgram.c, built for the target: at every start it
// writes its mark to EEPROM byte 2 and counts its starts in byte 3.
// "target-program" lies at 0 with the mark 0x5A, "target-program-boot" in a
// 1024-word boot section (0x7800) with the mark 0xB0.
std::string WriteProgram(const std::string& name)
{
    return "-U flash:w:" VELMORA_TARGET_PROGRAMS_DIR "/" + name + ".hex:i";
}

// Bytes 0-3 of the EEPROM after `starts` starts of a program with `mark`.
std::vector<int> Marked(int mark, int starts) { return {0xFF, 0xFF, mark, starts}; }

// Eight bytes written at 0 as ArduinoISP leaves them: blocks of 4 at twice
// their address, read back from there, so they show again from 512 on
// (512 * 2 wraps to 0 in the 10 address bits of 1 KiB).
std::vector<int> EightBytesAndTheirMirror()
{
    std::vector<int> bytes(520, 0xFF);
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = bytes[static_cast<std::size_t>(512 + i)] = i + 1;
    return bytes;
}

const std::vector<Scenario>& Scenarios()
{
    static const std::vector<Scenario> scenarios = {
        {"FactoryChipWithBothProgrammers",
         {{Isp("-U signature:r:sig.txt:h"), 0, "device signature = 0x1e950f (probably m328p)"},
          {std::string(kAvrisp) + "-U calibration:r:cal.txt:h", 0, "device signature = 0x1e950f"},
          Read("lfuse", {0x62}), Read("hfuse", {0xD9}), Read("efuse", {0xFF}), Read("lock", {0xFF}),
          Read("calibration", {0x9C}), Read("flash", {}, 0xFF), Read("eeprom", {}, 0xFF)}},
        // Programming only clears bits: a second image over the first
        // fails verification and leaves the AND of both; after an erase
        // the same image goes in.
        {"FlashIsOnlyProgrammedTowardsZero",
         {{Isp("-U flash:w:0xF0,0x0F,0x55:m")},
          {Isp("-U flash:w:0x3C,0xC3,0xAA:m"), 1, kMismatch},
          Read("flash", {0x30, 0x03, 0x00, 0xFF}, 0xFF),
          {Isp("-e"), 0, "erasing chip"},
          {Isp("-U flash:w:0x3C,0xC3,0xAA:m")},
          Read("flash", {0x3C, 0xC3, 0xAA}, 0xFF)}},
        // A chip erase clears Flash, EEPROM and lock bits, not the fuses.
        {"ChipEraseClearsFlashEepromAndLockButNotFuses",
         {{Isp("-U flash:w:0x12,0x34:m -U eeprom:w:0x56,0x78:m -U lfuse:w:0x22:m -U lock:w:0xEE:m")},
          Read("eeprom", {0x56, 0x78, 0xFF}),
          {Isp("-e")},
          Read("flash", {}, 0xFF), Read("eeprom", {}, 0xFF), Read("lock", {0xFF}), Read("lfuse", {0x22})}},
        {"EesaveKeepsTheEepromThroughAChipErase",
         {{Isp("-U hfuse:w:0xD1:m -U eeprom:w:0x56,0x78:m")},
          {Isp("-e")},
          Read("eeprom", {0x56, 0x78, 0xFF}), Read("hfuse", {0xD1})}},
        // LB mode 2: Flash, EEPROM and fuses refuse writes (the tool's
        // read-back says so), reads still work, the boot lock bits can
        // still be programmed; a chip erase lifts it all.
        {"LockMode2RefusesWritesUntilAChipErase",
         {{Isp("-U flash:w:0x11,0x22:m -U lock:w:0xFE:m")},
          {Isp("-U flash:w:0x01,0x02:m"), 1, kMismatch},
          {Isp("-U eeprom:w:0x33:m"), 1, kMismatch},
          {Isp("-U hfuse:w:0xD1:m"), 1, kMismatch},
          Read("flash", {0x11, 0x22}, 0xFF), Read("hfuse", {0xD9}),
          {Isp("-U lock:w:0xEA:m")},
          Read("lock", {0xEA}),
          {Isp("-e")},
          Read("lock", {0xFF}),
          {Isp("-U flash:w:0x01,0x02:m")}}},
        // LB mode 3 also hides the memories (they read as 0xFF here) and
        // locks the boot lock bits.
        {"LockMode3HidesTheMemories",
         {{Isp("-U flash:w:0x11,0x22:m -U eeprom:w:0x33:m -U lock:w:0xFC:m")},
          Read("flash", {}, 0xFF), Read("eeprom", {}, 0xFF), Read("lfuse", {0x62}),
          {Isp("-U lock:w:0xC0:m"), 1, kMismatch},
          Read("lock", {0xFC}),
          {Isp("-e")},
          Read("lock", {0xFF}), Read("flash", {}, 0xFF)}},
        // RSTDISBL: the write itself verifies; from the next session on the
        // chip is deaf, after a restart too, until the board gets a new chip.
        {"RstdisblMakesTheChipDeafUntilFresh",
         {{Isp("-U hfuse:w:0x59:m"), 0, "1 byte of hfuse verified"},
          {Isp("-U hfuse:r:h.txt:h"), 1, kDeaf},
          {kRestart},
          {Isp("-U hfuse:r:h.txt:h"), 1, "device signature = 0x000000"},
          {kRestartFresh},
          Read("hfuse", {0xD9})}},
        {"DwenMakesTheChipDeaf",
         {{Isp("-U hfuse:w:0x99:m")}, {Isp("-e"), 1, kDeaf}, {kRestart}, {Isp("-e"), 1, kDeaf}}},
        // debugWIRE takes the reset pin only while the lock bits are
        // unprogrammed.
        {"DwenWithLockBitsProgrammedKeepsTheChipAnswering",
         {{Isp("-U hfuse:w:0x99:m -U lock:w:0xFE:m")}, Read("hfuse", {0x99}), Read("lock", {0xFE})}},
        // SPIEN cannot be changed over ISP: the write fails verification and
        // the chip keeps answering.
        {"SpienStaysProgrammedOverIsp",
         {{Isp("-U hfuse:w:0xF9:m"), 1, "device 0xd9 != input 0xf9"}, Read("hfuse", {0xD9})}},
        {"ExternalClockMakesTheChipDeaf", {{Isp("-U lfuse:w:0xE0:m")}, {Isp("-e"), 1, kDeaf}}},
        {"LowFrequencyCrystalMakesTheChipDeaf", {{Isp("-U lfuse:w:0xE5:m")}, {Isp("-e"), 1, kDeaf}}},
        // 128 kHz is too slow for ArduinoISP's 250 kHz SCK.
        {"InternalSlowOscillatorIsTooSlowForTheProgrammer", {{Isp("-U lfuse:w:0xE3:m")}, {Isp("-e"), 1, kDeaf}}},
        // The board's 16 MHz crystal (low power and full swing oscillator,
        // with and without CKDIV8) and the 8 MHz RC oscillator keep it answering.
        {"ClocksTheBoardHasKeepTheChipAnswering",
         {{Isp("-U lfuse:w:0xFF:m")}, Read("lfuse", {0xFF}),
          {Isp("-U lfuse:w:0x77:m")}, Read("lfuse", {0x77}),
          {Isp("-U lfuse:w:0xE2:m")}, Read("lfuse", {0xE2})}},
        // ArduinoISP takes the EEPROM addresses of avrdude 7.1's stk500v1 for
        // word addresses: each block of 4 lands at twice its address, so
        // bytes from 512 on overwrite the first half, and a whole EEPROM
        // fails verification (avrdude issue 1337). Up to 512 bytes read back
        // as written.
        {"ArduinoIspDoublesEepromAddresses",
         {{Isp("-U eeprom:w:pattern-1024.bin:r"), 1, kMismatch},
          {Isp("-e")},
          {Isp("-U eeprom:w:0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08:m")},
          Read("eeprom", EightBytesAndTheirMirror(), 0xFF)}},
        // The target runs the program in its Flash from the reset vector
        // whenever the programmer lets go of RESET: once after each session
        // (avrdude leaves programming mode at its end) and at power-up, a
        // restart; the program's EEPROM writes are the chip's, read by the
        // next session and kept by the board.
        {"TheProgramRunsWhenTheProgrammerLetsGo",
         {{Isp(WriteProgram("target-program"))},
          Read("eeprom", Marked(0x5A, 1)),
          Read("eeprom", Marked(0x5A, 2)),
          {kRestart},
          Read("eeprom", Marked(0x5A, 4)),
          {kRestart},
          Kept("eeprom.bin", Marked(0x5A, 5))}},
        // BOOTRST programmed: the program starts at the boot section's
        // start, here 0x7800 (BOOTSZ 01, hfuse 0xDA); unprogrammed, at 0,
        // from where erased words lead on to a program above them.
        {"TheResetVectorFollowsBootrst",
         {{Isp(WriteProgram("target-program-boot"))},
          Read("eeprom", Marked(0xB0, 1)),
          {Isp(WriteProgram("target-program") + " -U hfuse:w:0xDA:m")},
          Read("eeprom", Marked(0xB0, 3)),
          {Isp("-U hfuse:w:0xDB:m")},
          Read("eeprom", Marked(0x5A, 5))}},
        // A chip erase leaves nothing to run: the EEPROM stays as the erase
        // leaves it, not as the program before it would.
        {"AnErasedChipRunsNothing",
         {{Isp(WriteProgram("target-program"))},
          Read("eeprom", Marked(0x5A, 1)),
          {Isp("-e")},
          Read("eeprom", {}, 0xFF)}},
        // An external clock that the board does not have: the chip neither
        // answers nor runs; its EEPROM stays erased, also after a restart
        // (at power-up).
        // With the clocks it has (8 MHz RC, the 16 MHz crystal) it runs.
        {"WithoutAClockTheProgramDoesNotRun",
         {{Isp(WriteProgram("target-program") + " -U lfuse:w:0xE0:m")},
          {kRestart},
          Kept("eeprom.bin", {}, 0xFF)}},
        {"WithTheClocksTheBoardHasTheProgramRuns",
         {{Isp(WriteProgram("target-program") + " -U lfuse:w:0xE2:m")},
          Read("eeprom", Marked(0x5A, 1)),
          {Isp("-U lfuse:w:0xFF:m")},
          Read("eeprom", Marked(0x5A, 3))}},
        // The sketch listens at 19200 Bd; avrdude's default of 115200 gets
        // no answer. One attempt keeps the wait to a few seconds.
        {"AnotherBaudRateGetsNoAnswer",
         {{"-c stk500v1 -p m328p -x attempts=1 -U signature:r:sig.txt:h", 1, "not in sync"}}},
    };
    return scenarios;
}

class IspBoardDirectTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(IspBoardDirectTest, BehavesAsTheChip)
{
    ASSERT_TRUE(fs::exists("/usr/bin/avrdude")) << "Debian's avrdude is not installed";
    TemporaryFolder folder;
    // The tool runs in the folder, so its files land there.
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    struct Back {
        fs::path path;
        ~Back() { fs::current_path(path); }
    } back{before};
    {
        // No two bytes 512 apart are equal.
        std::ofstream pattern("pattern-1024.bin", std::ios::binary);
        for (int i = 0; i < 1024; ++i)
            pattern.put(static_cast<char>(i * 37 + (i >> 8) * 59 + 11));
    }

    SimulatedBoard board(folder.Path() / "board", BootLoader::Isp);
    int number = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++number) + ": " + (step.run.empty() ? "read " + step.memory : step.run));
        if (step.run == kRestart || step.run == kRestartFresh) {
            board.Restart(step.run == kRestartFresh);
            continue;
        }
        std::string log;
        std::string bytes;
        if (step.run == kBoardFile) {
            bytes = ReadWhole(folder.Path() / "board" / step.memory);
            log = board.Log();
        } else {
            const std::string args =
                step.run.empty() ? Isp("-U " + step.memory + ":r:read.bin:r") : step.run;
            fs::remove("read.bin");
            const int status = RunAvrdudeDirectly("-P " + board.Port() + " " + args, "run.log");
            log = ReadWhole("run.log");
            ASSERT_EQ(status, step.status) << log << "--- board ---\n" << board.Log();
            EXPECT_NE(log.find(step.logHas), std::string::npos) << log;
            if (step.memory.empty())
                continue;
            bytes = ReadWhole("read.bin");
        }
        ASSERT_GE(bytes.size(), step.starts.size()) << log;
        for (std::size_t i = 0; i < step.starts.size(); ++i)
            EXPECT_EQ(static_cast<std::uint8_t>(bytes[i]), step.starts[i]) << "byte " << i;
        if (step.rest >= 0) {
            const std::size_t other = bytes.find_first_not_of(static_cast<char>(step.rest), step.starts.size());
            EXPECT_EQ(other, std::string::npos) << "byte 0x" << std::hex << other << " differs";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, IspBoardDirectTest, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::testing
