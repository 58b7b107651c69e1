// The board's UPDI chips byte by byte, for what Debian's avrdude 7.1 never
// sends: the link's framing and error recovery, and the NVM commands its
// serialupdi programmer does not use (UpdiBoardTest runs the tool itself).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/board/UpdiChip.h"
#include "tests/board/UpdiLink.h"
#include "tests/board/UpdiParts.h"

namespace velmora::board {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kAck = 0x40;

Bytes operator+(Bytes first, const Bytes& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Bytes Key(std::string_view key)
{
    Bytes bytes = {0x55, 0xE0};
    for (std::size_t i = key.size(); i-- > 0;)  // least significant byte first
        bytes.push_back(static_cast<std::uint8_t>(key[i]));
    return bytes;
}

// STS and LDS with a 16-bit address (24-bit on the AVR DA), one data byte.
Bytes Sts(const UpdiPart& part, std::uint32_t address, std::uint8_t value)
{
    Bytes bytes = {0x55, static_cast<std::uint8_t>(part.addressBits == 24 ? 0x48 : 0x44)};
    for (int i = 0; i < part.addressBits / 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    bytes.push_back(value);
    return bytes;
}

Bytes Lds(const UpdiPart& part, std::uint32_t address)
{
    Bytes bytes = {0x55, static_cast<std::uint8_t>(part.addressBits == 24 ? 0x08 : 0x04)};
    for (int i = 0; i < part.addressBits / 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
    return bytes;
}

const Bytes kReset = {0x55, 0xC8, 0x59, 0x55, 0xC8, 0x00};

// A chip on the wire, its UPDI enabled by the first low pulse.
class Wire {
public:
    explicit Wire(const std::string& id, UpdiMemories* memories = nullptr)
        : part_(*FindUpdiPart(id)), chip_(memories != nullptr ? *memories : UpdiMemories(part_)), link_(chip_)
    {
        (void)Send({0x00});
    }

    Bytes Send(const Bytes& bytes)
    {
        Bytes answer;
        for (const std::uint8_t byte : bytes)
            link_.Receive(byte, answer);
        return answer;
    }

    // The NVMPROG key and a reset: NVM programming mode.
    void EnterProgramming() { (void)Send(Key("NVMProg ") + kReset); }

    // An NVMCTRL command; the STATUS register after it.
    std::uint8_t Command(std::uint8_t command)
    {
        (void)Send(Sts(part_, part_.nvmctrlBase, command));
        const Bytes status = Send(Lds(part_, part_.nvmctrlBase + 2));
        return status.empty() ? 0xEE : status.front();
    }

    const UpdiPart& Part() const { return part_; }
    const std::vector<std::uint8_t>& Memory(Region region) const { return chip_.Memories().Of(region); }

private:
    const UpdiPart& part_;
    UpdiChip chip_;
    UpdiLink link_;
};

struct LinkCase {
    const char* what;
    Bytes sent;
    Bytes answer;
};

TEST(UpdiLink, FramesAsTheDataSheetDescribes)
{
    const Bytes statusA = {0x55, 0x80};
    const LinkCase cases[] = {
        {"STATUSA gives the UPDI's revision", statusA, {0x30}},
        {"a bad SYNCH: nothing until a BREAK", Bytes{0x54} + statusA + Bytes{0x00} + statusA, {0x30}},
        {"an unknown instruction: the same", Bytes{0x55, 0x90} + statusA + Bytes{0x00} + statusA, {0x30}},
        {"SIB of 8 bytes: the family", {0x55, 0xE4}, {'t', 'i', 'n', 'y', 'A', 'V', 'R', ' '}},
        {"SIB of 16 bytes: NVM and OCD versions",
         {0x55, 0xE5},
         {'t', 'i', 'n', 'y', 'A', 'V', 'R', ' ', 'P', ':', '0', 'D', ':', '0', '-', '3'}},
        {"REPEAT runs LD *ptr++ count+1 times",
         {0x55, 0x69, 0x00, 0x11, 0x55, 0xA0, 0x02, 0x55, 0x24},
         {kAck, 0x1E, 0x94, 0x22}},
        {"LD16 through the pointer, and the pointer read back",
         {0x55, 0x69, 0x01, 0x11, 0x55, 0x25, 0x55, 0x29},
         {kAck, 0x94, 0x22, 0x03, 0x11}},
        {"STS acknowledges address and data", {0x55, 0x44, 0x00, 0x38, 0xAA}, {kAck, kAck}},
        {"CTRLA.RSD switches the acknowledgements off", {0x55, 0xC2, 0x08, 0x55, 0x44, 0x00, 0x38, 0xAA}, {}},
        {"CTRLB.UPDIDIS: the next byte only enables the UPDI", Bytes{0x55, 0xC3, 0x04} + statusA, {}},
        {"CTRLB.UPDIDIS, then a low pulse", Bytes{0x55, 0xC3, 0x04, 0x00} + statusA, {0x30}},
        {"the NVMPROG key shows in KEY_STATUS", Key("NVMProg ") + Bytes{0x55, 0x87}, {0x10}},
        {"a wrong key does not", Key("NVMprog ") + Bytes{0x55, 0x87}, {0x00}},
        {"NVMPROG in SYS_STATUS after a reset", Key("NVMProg ") + kReset + Bytes{0x55, 0x8B}, {0x08}},
        {"the reset held shows as RSTSYS", Bytes{0x55, 0xC8, 0x59, 0x55, 0x8B}, {0x20}},
    };
    for (const LinkCase& row : cases) {
        SCOPED_TRACE(row.what);
        Wire wire("t1614");
        EXPECT_EQ(wire.Send(row.sent), row.answer);
    }
}

// A locked chip: loads answer 0x00, stores are not acknowledged, the
// NVMPROG key does not start programming; the chip erase key at a reset
// erases and unlocks.
TEST(UpdiLink, LockedChipGivesNothingUntilTheChipEraseKey)
{
    UpdiMemories memories(*FindUpdiPart("t1614"));
    memories.Of(Region::Lock) = {0x3A};
    memories.Of(Region::Flash)[0] = 0x12;
    Wire wire("t1614", &memories);
    wire.EnterProgramming();
    EXPECT_EQ(wire.Send({0x55, 0x8B}), Bytes{0x01});  // LOCKSTATUS, no NVMPROG
    EXPECT_EQ(wire.Send(Lds(wire.Part(), 0x1100)), Bytes{0x00});
    EXPECT_EQ(wire.Send(Sts(wire.Part(), 0x3800, 0x55)), Bytes{});

    EXPECT_EQ(wire.Send(Key("NVMErase") + Bytes{0x55, 0x87}), Bytes{0x18});
    (void)wire.Send(kReset);
    EXPECT_EQ(wire.Send({0x55, 0x8B}), Bytes{0x08});  // unlocked, NVMPROG
    EXPECT_EQ(wire.Send(Lds(wire.Part(), 0x1100)), Bytes{0x1E});
    EXPECT_EQ(wire.Memory(Region::Flash)[0], 0xFF);
    EXPECT_EQ(wire.Memory(Region::Lock), Bytes{0xC5});
}

// NVMCTRL version 0 (tinyAVR 1-series data sheet, 9.5.1 Control A), the
// commands avrdude 7.1 does not give.
TEST(UpdiNvm, PagedControllerCommandsActOnTheirMemory)
{
    const UpdiPart& part = *FindUpdiPart("t1614");
    UpdiMemories programmed(part);
    for (std::size_t i = 0; i < part.eeprom.size; ++i)
        programmed.Of(Region::Eeprom)[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < part.flash.size; ++i)
        programmed.Of(Region::Flash)[i] = static_cast<std::uint8_t>(i * 7);
    constexpr std::uint8_t kWriteError = 0x04;

    {
        SCOPED_TRACE("EEER erases the whole EEPROM, nothing else");
        Wire wire("t1614", &programmed);
        wire.EnterProgramming();
        EXPECT_EQ(wire.Command(0x06), 0);
        EXPECT_EQ(wire.Memory(Region::Eeprom), Bytes(part.eeprom.size, 0xFF));
        EXPECT_EQ(wire.Memory(Region::Flash), programmed.Of(Region::Flash));
    }
    {
        SCOPED_TRACE("ER on the EEPROM erases the bytes in the page buffer only");
        Wire wire("t1614", &programmed);
        wire.EnterProgramming();
        (void)wire.Send(Sts(part, 0x1400 + 33, 0x00) + Sts(part, 0x1400 + 35, 0x00));
        EXPECT_EQ(wire.Command(0x02), 0);
        Bytes expected = programmed.Of(Region::Eeprom);
        expected[33] = expected[35] = 0xFF;
        EXPECT_EQ(wire.Memory(Region::Eeprom), expected);
    }
    {
        SCOPED_TRACE("ER on the Flash erases the whole page");
        Wire wire("t1614", &programmed);
        wire.EnterProgramming();
        (void)wire.Send(Sts(part, 0x8000 + 70, 0x00));
        EXPECT_EQ(wire.Command(0x02), 0);
        Bytes expected = programmed.Of(Region::Flash);
        std::fill(expected.begin() + 64, expected.begin() + 128, 0xFF);
        EXPECT_EQ(wire.Memory(Region::Flash), expected);
    }
    {
        SCOPED_TRACE("WFU with ADDR outside the fuses fails");
        Wire wire("t1614", &programmed);
        wire.EnterProgramming();
        (void)wire.Send(Sts(part, 0x1008, 0x00) + Sts(part, 0x1009, 0x14) + Sts(part, 0x1006, 0x00));
        EXPECT_EQ(wire.Command(0x07), kWriteError);
        EXPECT_EQ(wire.Memory(Region::Eeprom), programmed.Of(Region::Eeprom));
    }
    {
        SCOPED_TRACE("outside NVM programming every command fails");
        Wire wire("t1614", &programmed);
        for (std::uint8_t command : {0x05, 0x06}) {
            EXPECT_EQ(wire.Command(command), kWriteError);
        }
        EXPECT_EQ(wire.Memory(Region::Eeprom), programmed.Of(Region::Eeprom));
        EXPECT_EQ(wire.Memory(Region::Flash), programmed.Of(Region::Flash));
    }
}

// NVMCTRL version 2 (AVR DA data sheet, NVMCTRL Control A): the command
// decides what a store does, a store no command enables is lost.
TEST(UpdiNvm, WordControllerStoresDoWhatTheCommandEnables)
{
    const UpdiPart& part = *FindUpdiPart("avr128da48");
    UpdiMemories programmed(part);
    for (std::size_t i = 0; i < 2048; ++i)
        programmed.Of(Region::Flash)[i] = static_cast<std::uint8_t>(i * 3);
    for (std::size_t i = 0; i < part.eeprom.size; ++i)
        programmed.Of(Region::Eeprom)[i] = static_cast<std::uint8_t>(i | 0x0F);
    Wire wire("avr128da48", &programmed);
    wire.EnterProgramming();
    Bytes flash = programmed.Of(Region::Flash);
    Bytes eeprom = programmed.Of(Region::Eeprom);

    EXPECT_EQ(wire.Command(0x08), 0);  // FLPER: a store erases its page
    (void)wire.Send(Sts(part, 0x800000 + 600, 0x00));
    std::fill(flash.begin() + 512, flash.begin() + 1024, 0xFF);
    EXPECT_EQ(wire.Memory(Region::Flash), flash);

    EXPECT_EQ(wire.Command(0x12), 0);  // EEWR: bits are only cleared
    (void)wire.Send(Sts(part, 0x1400 + 5, 0xF0));
    eeprom[5] &= 0xF0;
    EXPECT_EQ(wire.Command(0x18), 0);  // EEBER: the byte erased
    (void)wire.Send(Sts(part, 0x1400 + 9, 0x00));
    eeprom[9] = 0xFF;
    EXPECT_EQ(wire.Memory(Region::Eeprom), eeprom);

    EXPECT_EQ(wire.Command(0x00), 0);  // no command: the store is lost
    (void)wire.Send(Sts(part, 0x1400 + 1, 0x00));
    EXPECT_EQ(wire.Send(Lds(part, part.nvmctrlBase + 2)), Bytes{0x20});  // ERROR: illegal address
    EXPECT_EQ(wire.Memory(Region::Eeprom), eeprom);
}

}  // namespace
}  // namespace velmora::board
