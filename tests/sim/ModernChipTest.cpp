// A chip of today's layout on the stand-in's board, run after run: its fuses
// kept by number, its lock written as the real tool writes it, and the two
// ways such a chip shuts its programmer out, as its data sheet says
// (sim/ModernChips.cpp): a lock (undone by a chip erase) and a programming
// pin given away (undone by nothing the board has).
#include "sim/SimBoard.h"

#include <sstream>

#include <gtest/gtest.h>

#include "catalog/ConfScanner.h"
#include "catalog/PartDetails.h"
#include "sim/ConfigCommand.h"
#include "sim/ModernChips.h"
#include "tests/sim/ModernFixtures.h"
#include "tests/support/ProgramFolder.h"

namespace velmora::sim {
namespace {

std::string ModernConf() { return testing::ModernFixture("avrdude.conf"); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != text.npos; }

struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
};

// A board with one chip on a serial UPDI adapter (or, for the TPI part, a
// USBasp), in the wording of one generation.
class Board {
public:
    Board(const std::string& chip, const std::string& dialect, const std::string& programmer = "serialupdi")
        : folder_(ModernConf()), chip_(chip), programmer_(programmer)
    {
        folder_.WriteSimSettings("[board]\nchip=" + chip + "\nports=/dev/ttyUSB0,usb\ndialect=" + dialect + "\n");
    }

    // Velmora's command line with these operations.
    Outcome Run(const std::vector<std::string>& operations)
    {
        std::vector<std::string> args{"-c", programmer_, "-P", programmer_ == "usbasp" ? "usb" : "/dev/ttyUSB0",
                                      "-p", chip_, "-q"};
        args.insert(args.end(), operations.begin(), operations.end());
        std::ostringstream err;
        std::ostringstream out;
        Outcome outcome;
        outcome.status = RunSimTool(args, err, out);
        outcome.err = err.str();
        outcome.out = out.str();
        return outcome;
    }

    // The bytes of a memory as the "h" format gives them, or the run's log.
    std::string Read(const std::string& memory)
    {
        const Outcome outcome = Run({"-U", memory + ":r:-:h"});
        return outcome.status == 0 ? outcome.out : "failed: " + outcome.err;
    }

    const testing::ProgramFolder& Folder() const { return folder_; }

private:
    testing::ProgramFolder folder_;
    std::string chip_;
    std::string programmer_;
};

// The lock written is in force from the next run: the signature cannot be
// read, the run ends before any memory, with -F too; -e erases the chip,
// which opens it again. The AVR DA's key needs only its first byte changed.
TEST(ModernChipTest, ALockedChipAnswersNothingUntilAChipErase)
{
    struct Row {
        const char* chip;
        const char* lock;      // what locks it
        const char* unlocked;  // the lock read after the erase
        const char* eesave;    // fuse5 with EESAVE set, or null
        bool eepromKept;
    };
    const Row rows[] = {
        {"t1614", "0x3a", "0xc5\n", nullptr, false},
        {"t1614", "0x00", "0xc5\n", "0xf7", true},
        {"m4809", "0x3a", "0xc5\n", nullptr, false},
        {"avr128da48", "0x5d", "0x5c,0xc5,0xc5,0x5c\n", nullptr, false},
        {"avr64dd32", "0xa3,0x3a,0x3a,0xa3", "0x5c,0xc5,0xc5,0x5c\n", nullptr, false},
        // The key that opens a locked AVR DA erases its EEPROM whatever EESAVE says.
        {"avr128da48", "0x5d", "0x5c,0xc5,0xc5,0x5c\n", "0xc1", false},
    };
    for (const char* dialect : {"7.1", "8.1"}) {
        const std::string error = std::string(dialect) == "7.1" ? "avrdude error: " : "Error: ";
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(dialect) + " " + row.chip + " lock " + row.lock);
            Board board(row.chip, dialect);
            ASSERT_EQ(board.Run({"-U", "flash:w:0x0c,0x94:m", "-U", "eeprom:w:0x12:m"}).status, 0);
            if (row.eesave != nullptr) {
                ASSERT_EQ(board.Run({"-U", std::string("fuse5:w:") + row.eesave + ":m"}).status, 0);
            }
            const Outcome locking = board.Run({"-U", std::string("lock:w:") + row.lock + ":m"});
            EXPECT_EQ(locking.status, 0) << locking.err;

            const Outcome locked = board.Run({"-U", "flash:r:velmora1.tmp:i"});
            EXPECT_EQ(locked.status, 1);
            EXPECT_TRUE(Has(locked.err, error + "unable to enter NVM programming mode: device is locked\n"))
                << locked.err;
            EXPECT_TRUE(Has(locked.err, "double check chip or use -F to ")) << locked.err;
            EXPECT_FALSE(board.Folder().Exists("velmora1.tmp"));
            const Outcome forced = board.Run({"-F", "-U", "flash:r:velmora1.tmp:i"});
            EXPECT_EQ(forced.status, 1);
            EXPECT_TRUE(Has(forced.err, error + "unable to read signature data, rc=-3\n")) << forced.err;
            EXPECT_FALSE(board.Folder().Exists("velmora1.tmp"));

            const Outcome erased = board.Run({"-e", "-U", "lock:r:-:h", "-U", "flash:r:velmora1.tmp:r"});
            EXPECT_EQ(erased.status, 0) << erased.err;
            EXPECT_EQ(erased.out, row.unlocked);
            EXPECT_EQ(board.Folder().ReadFile("velmora1.tmp"), "") << "Flash erased";
            EXPECT_EQ(board.Read("eeprom").substr(0, 5), row.eepromKept ? "0x12," : "0xff,");
        }
    }
}

// A fuse that gives the programming pin away acts from the next run: the
// chip answers no more, and no erase helps. A megaAVR 0 or AVR DA keeps its
// UPDI pin whatever its reset pin does.
TEST(ModernChipTest, AProgrammingPinGivenAwayLeavesAChipThatAnswersNoMore)
{
    struct Row {
        const char* chip;
        std::string write;  // the -U that gives the pin away (or not)
        bool lost;
        const char* programmer;
    };
    const Row rows[] = {
        {"t1614", "fuse5:w:0xf2:m", true, "serialupdi"},     // RSTPINCFG GPIO
        {"t3216", "syscfg0:w:0xfa:m", true, "serialupdi"},   // RSTPINCFG RESET
        {"t202", "fuse5:w:0xf6:m", false, "serialupdi"},     // UPDI, as it came
        {"m4809", "fuse5:w:0xfe:m", false, "serialupdi"},    // PF6 a reset: the UPDI pin stays
        {"avr128da48", "fuse5:w:0xc8:m", false, "serialupdi"},
        {"avr64dd32", "fuse5:w:0xc0:m", true, "serialupdi"}, // UPDIPINCFG GPIO
        {"avr16eb32", "fuse5:w:0xc0:m", true, "serialupdi"},
        {"avr16eb32", "fusea:w:0x52,0xb4:m", true, "serialupdi"},  // NVM access through UPDI disabled for good
        {"avr16eb32", "pdicfg:w:0x52,0x00:m", false, "serialupdi"},  // the level without its key
        {"t10", "fuse:w:0xfe:m", true, "usbasp"},            // RSTDISBL: TPI needs RESET
    };
    for (const char* dialect : {"7.1", "8.1"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(dialect) + " " + row.chip + " " + row.write);
            Board board(row.chip, dialect, row.programmer);
            const Outcome written = board.Run({"-U", row.write});
            EXPECT_EQ(written.status, 0) << written.err;
            const Outcome next = board.Run({"-e", "-U", "signature:r:-:h"});
            EXPECT_EQ(next.status, row.lost ? 1 : 0) << next.err;
            if (!row.lost)
                continue;
            EXPECT_EQ(next.out, "");
            if (std::string(row.programmer) == "serialupdi") {
                EXPECT_TRUE(Has(next.err, "UPDI link initialization failed\n")) << next.err;
                EXPECT_TRUE(Has(next.err, "- use -b to set lower baud rate, e.g. -b 57600\n")) << next.err;
            } else {
                EXPECT_TRUE(Has(next.err, "programmer is not responding")) << next.err;
            }
            // Only a new chip on the board answers again.
            std::remove((board.Folder().Path() / "avrdude-sim.chip").c_str());
            EXPECT_EQ(board.Run({"-U", "signature:r:-:h"}).status, 0);
        }
    }
}

// A TPI part's lock bits: 10 keeps the Flash from being written (the
// verification says so), 00 from being read too; a chip erase clears them
// and keeps the configuration byte.
TEST(ModernChipTest, TpiLockBitsStopWritingThenReading)
{
    Board board("t10", "8.1", "usbasp");
    ASSERT_EQ(board.Run({"-U", "flash:w:0x0c,0x94:m", "-U", "fuse:w:0xfb:m"}).status, 0);
    ASSERT_EQ(board.Run({"-U", "lock:w:0xfe:m"}).status, 0);
    // -D: the erase before a Flash write would clear the lock bits first.
    const Outcome unwritten = board.Run({"-D", "-U", "flash:w:0x55,0xaa:m"});
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_TRUE(Has(unwritten.err, "Error: flash verification mismatch\n")) << unwritten.err;
    EXPECT_EQ(board.Read("flash"), "0xc,0x94\n");

    // Lock bits are only ever programmed: 0xff written later changes nothing.
    ASSERT_EQ(board.Run({"-V", "-U", "lock:w:0xfc:m"}).status, 0);
    EXPECT_EQ(board.Run({"-V", "-U", "lock:w:0xff:m"}).status, 0);
    EXPECT_EQ(board.Read("lockbits"), "0xfc\n");
    EXPECT_TRUE(board.Read("flash").starts_with("failed: ")) << board.Read("flash");

    EXPECT_EQ(board.Run({"-e"}).status, 0);
    EXPECT_EQ(board.Read("lockbits"), "0xff\n");
    EXPECT_EQ(board.Read("fuse"), "0xfb\n");
    EXPECT_EQ(board.Read("flash"), "\n") << "Flash erased";
}

// The fuses are kept by number from run to run, whichever name a write
// used; "-U fuses" shows them all, and the lock of a UPDI part is written
// as it is, not only programmed as classic lock bits are.
TEST(ModernChipTest, FusesAreKeptByNumberWhicheverNameWroteThem)
{
    Board board("t1614", "8.1");
    EXPECT_EQ(board.Run({"-U", "bodcfg:w:0x40:m", "-U", "fuse2:w:0x7d:m", "-U", "append:w:0x20:m"}).status, 0);
    EXPECT_EQ(board.Read("fuse1"), "0x40\n");
    EXPECT_EQ(board.Read("osccfg"), "0x7d\n");
    EXPECT_EQ(board.Read("fuses"), "0x0,0x40,0x7d,0xff,0x0,0xf6,0xff,0x20,0x0,0xff\n");
    EXPECT_TRUE(Has(board.Folder().ReadFile("avrdude-sim.chip"), "fuses=00407dff00f6ff2000ff\n"));
    const Outcome config = board.Run({"-T", "config bodlevel freqsel"});
    EXPECT_EQ(config.status, 1) << "config takes one setting";
    EXPECT_EQ(board.Run({"-T", "config bodl*"}).out, "config bodlevel=bod_2v6 # 2\n");

    // The dryrun programmer plays a new chip of its own and keeps nothing.
    for (int run = 0; run < 2; ++run) {
        std::ostringstream err;
        std::ostringstream out;
        EXPECT_EQ(RunSimTool({"-c", "dryrun", "-p", "t1614", "-U", "fuse1:r:-:h", "-U", "fuse1:w:0x11:m"}, err, out),
                  0);
        EXPECT_EQ(out.str(), "0x0\n");
    }
    EXPECT_EQ(board.Read("fuse1"), "0x40\n");
}

// The factory bytes the stand-in gives a new chip are the initval of every
// fuse and lock memory in avrdude 7.3's avrdude.conf, which its dryrun
// programmer starts from; a fuse number the part lacks reads 0xff.
TEST(ModernChipTest, TheFactoryBytesAreAvrdudeConfsInitvals)
{
    testing::ProgramFolder folder(ModernConf(), false);
    std::vector<std::string> items;
    ConfDetails details;
    ASSERT_GT(LoadCatalogSection("avrdude.conf", kPartHeader, std::nullopt, items, "part", nullptr, &details), 0);
    int checked = 0;
    for (const char* id : {"t1614", "t3216", "t202", "m4809", "avr128da48", "avr64dd32", "avr16eb32", "t10"}) {
        SCOPED_TRACE(id);
        const ModernChip* chip = FindModernChip(id);
        const PartDetails* part = details.FindPart(id);
        ASSERT_NE(chip, nullptr);
        ASSERT_NE(part, nullptr);
        std::vector<std::uint8_t> fuses(chip->fuses.size(), 0xFF);
        for (const ConfMemory& fuse : part->fuses) {
            const int number = FuseNumber(fuse.name);
            if (fuse.name.size() != 5)
                continue;  // the TPI part's "fuse" is checked in the factory table
            ASSERT_TRUE(fuse.initval) << fuse.name;
            for (std::uint32_t i = 0; i < fuse.size; ++i)
                fuses.at(static_cast<std::size_t>(number) + i) = static_cast<std::uint8_t>(*fuse.initval >> (8 * i));
            ++checked;
        }
        EXPECT_EQ(fuses, std::vector<std::uint8_t>(chip->fuses.begin(), chip->fuses.end()));
        const ConfMemory* lock = part->Lock();
        ASSERT_NE(lock, nullptr);
        ASSERT_EQ(lock->size, chip->unlocked.size());
        ASSERT_TRUE(lock->initval);
        EXPECT_EQ(*lock->initval, MemoryValue({chip->unlocked.begin(), chip->unlocked.end()}));
    }
    EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace velmora::sim
