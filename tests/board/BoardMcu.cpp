#include "tests/board/BoardMcu.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "base/AtomicReplace.h"
#include "tests/board/FlagWait.h"

#include <simavr/avr_eeprom.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_hex.h>
#include <simavr/sim_interrupts.h>
#include <simavr/sim_io.h>
#include <simavr/sim_regbit.h>

namespace velmora::board {

namespace {

constexpr const char* kCore = "atmega328p";
constexpr std::uint32_t kClockHz = 16000000;
// The fuses of an Arduino Uno: external crystal, BOOTRST programmed with a
// 256-word boot section, brown-out at 2.7 V. Only what the loader reads of
// them matters to the simulation; the reset address comes from the loader.
constexpr std::uint8_t kLowFuse = 0xFF;
constexpr std::uint8_t kHighFuse = 0xDE;
constexpr std::uint8_t kExtendedFuse = 0xFD;
constexpr std::uint8_t kLockBits = 0xCF;
// Every address a 16-bit pointer or a stack pointer can name.
constexpr std::size_t kDataSpaceSpan = 0x10000;

// The ATmega328P's status registers (data space addresses, "Register
// Summary" of its data sheet) whose flags simavr changes only in its cycle
// timers: the UART's (RXC0 when a byte has come in, UDRE0 and TXC0 when the
// line has taken one), the timers' interrupt flags (TOVn, OCFnx) and the
// EEPROM's write flag (EEPE). Outside the timers only the program's own
// writes change them, and a flag wait writes none. A wait on a timer's
// counter (TCNTn) is not among them: its value moves with every cycle.
constexpr std::uint16_t kUcsr0a = 0xC0;
constexpr std::uint16_t kTifr0 = 0x35;
constexpr std::uint16_t kTifr1 = 0x36;
constexpr std::uint16_t kTifr2 = 0x37;
constexpr std::uint16_t kEecr = 0x3F;

// The instructions of the longest pass FlagWait.h knows, a counting wait's.
constexpr int kLongestPassInstructions = 16;

// A loop's count, held little-endian in `bytes` registers of the data space.
std::uint32_t ReadCount(const std::uint8_t* data, const std::uint8_t* registers, int bytes)
{
    std::uint32_t count = 0;
    for (int i = bytes - 1; i >= 0; --i)
        count = count << 8 | data[registers[i]];
    return count;
}

void WriteCount(std::uint8_t* data, const std::uint8_t* registers, int bytes, std::uint32_t count)
{
    for (int i = 0; i < bytes; ++i)
        data[registers[i]] = static_cast<std::uint8_t>(count >> (8 * i));
}

bool OnlyTimedEventsChange(std::uint16_t address)
{
    return address == kUcsr0a || address == kTifr0 || address == kTifr1 || address == kTifr2 || address == kEecr;
}

std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAtomically(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size)
{
    if (!ReplaceFileAtomically(path.string(), std::string_view(reinterpret_cast<const char*>(bytes), size)))
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

BoardMcu::BoardMcu(const std::string& loaderHex, std::filesystem::path flashFile, std::filesystem::path eepromFile)
    : flashFile_(std::move(flashFile)), eepromFile_(std::move(eepromFile))
{
    MakeCore();
    avr_->frequency = kClockHz;
    avr_->fuse[0] = kLowFuse;
    avr_->fuse[1] = kHighFuse;
    avr_->fuse[2] = kExtendedFuse;
    avr_->lockbits = kLockBits;
    const std::size_t flashSize = avr_->flashend + 1;
    const std::size_t eepromSize = avr_->e2end + 1;

    std::uint32_t loaderSize = 0;
    std::uint32_t loaderBase = 0;
    std::uint8_t* loader = read_ihex_file(loaderHex.c_str(), &loaderSize, &loaderBase);
    if (loader == nullptr)
        throw std::runtime_error("cannot read the boot loader " + loaderHex);
    if (loaderBase >= flashSize) {
        std::free(loader);
        throw std::runtime_error("the boot loader lies outside the Flash");
    }
    resetAddress_ = loaderBase;
    // Debian's Optiboot build is 532 bytes, 20 more than its 512-byte boot
    // section: its last routines lie past the end of the Flash, where no
    // write of the tool reaches. They are kept in a shadow area after the
    // Flash, placed on every start, so the loader runs as it was built.
    const std::size_t loaderEnd = loaderBase + loaderSize;
    if (loaderEnd > flashSize) {
        auto* larger = static_cast<std::uint8_t*>(std::realloc(avr_->flash, loaderEnd));
        if (larger == nullptr) {
            std::free(loader);
            throw std::runtime_error("no memory for the boot loader");
        }
        avr_->flash = larger;
        std::copy(loader + (flashSize - loaderBase), loader + loaderSize, avr_->flash + flashSize);
    }

    if (std::filesystem::exists(flashFile_)) {
        const std::vector<std::uint8_t> flash = ReadWhole(flashFile_);
        if (flash.size() != flashSize) {
            std::free(loader);
            throw std::runtime_error(flashFile_.string() + " is not a Flash image of this chip");
        }
        std::copy(flash.begin(), flash.end(), avr_->flash);
    } else {
        std::fill(avr_->flash, avr_->flash + flashSize, 0xFF);
        std::copy(loader, loader + std::min<std::size_t>(loaderSize, flashSize - loaderBase),
                  avr_->flash + loaderBase);
    }
    std::free(loader);
    // The whole Flash may hold code: the loader writes the application.
    avr_->codeend = static_cast<std::uint32_t>(std::max(loaderEnd, flashSize) - 1);

    std::vector<std::uint8_t> eeprom(eepromSize, 0xFF);
    if (std::filesystem::exists(eepromFile_)) {
        eeprom = ReadWhole(eepromFile_);
        if (eeprom.size() != eepromSize)
            throw std::runtime_error(eepromFile_.string() + " is not an EEPROM image of this chip");
    }
    avr_eeprom_desc_t desc{eeprom.data(), 0, static_cast<std::uint32_t>(eepromSize)};
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_SET, &desc);

    // The UART's bytes go to the terminal, not to simavr's console. Nor does
    // the UART sleep whenever the firmware polls it for a byte: that sleep
    // is real time the simulation does not count, and on a busy machine it
    // stretched one millisecond of the board's time to many, holding the
    // tool's bytes back until avrdude's short drains had ended.
    std::uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), OnTransmit, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON), OnXon, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF), OnXoff, this);

    Reset();
}

BoardMcu::~BoardMcu()
{
    if (avr_ != nullptr)
        avr_terminate(avr_);
}

void BoardMcu::MakeCore()
{
    avr_ = avr_make_mcu_by_name(kCore);
    if (avr_ == nullptr)
        throw std::runtime_error("simavr has no core for the ATmega328P");
    avr_init(avr_);
    avr_->log = LOG_ERROR;
    runInstruction_ = avr_->run;
    // A program that runs wild (an application of random bytes, started by
    // the loader when it hands over) may store past the end of the SRAM.
    // simavr reports that as a crash but stores the byte all the same, into
    // whatever memory follows its data space: that corrupted the Flash image
    // and simavr's own state, so a later session found the loader's bytes
    // changed or the MCU dead after its reset. A data space spanning every
    // address a store can name keeps such bytes in memory of its own; the
    // MCU still stops, crashed, until the next reset.
    {
        const std::size_t dataSize = std::size_t{avr_->ramend} + 1;
        auto* data = static_cast<std::uint8_t*>(std::realloc(avr_->data, kDataSpaceSpan));
        if (data == nullptr)
            throw std::runtime_error("no memory for the data space");
        std::fill(data + dataSize, data + kDataSpaceSpan, 0);
        avr_->data = data;
    }
    for (avr_io_t* io = avr_->io_port; io != nullptr && uart_ == nullptr; io = io->next) {
        if (std::string_view(io->kind) == "uart" && reinterpret_cast<avr_uart_t*>(io)->name == '0')
            uart_ = reinterpret_cast<avr_uart_t*>(io);
    }
    if (uart_ == nullptr)
        throw std::runtime_error("simavr's ATmega328P has no UART 0");
}

void BoardMcu::Reset()
{
    avr_reset(avr_);
    avr_->reset_pc = resetAddress_;
    avr_->pc = resetAddress_;
    avr_->state = cpu_Running;
    // MCUSR after a reset by the RESET pin: Optiboot stays in the loader
    // only for this cause and starts the application after any other.
    avr_regbit_clear(avr_, avr_->reset_flags.porf);
    avr_regbit_clear(avr_, avr_->reset_flags.borf);
    avr_regbit_clear(avr_, avr_->reset_flags.wdrf);
    avr_regbit_set(avr_, avr_->reset_flags.extrf);
    resetCycle_ = avr_->cycle;
    uartReady_ = false;
    toReceive_.clear();
    transmitted_.clear();
    transmitCycles_.clear();
}

bool BoardMcu::Run(std::uint64_t cycles)
{
    const std::uint64_t end = avr_->cycle + cycles;
    while (avr_->cycle < end) {
        const std::uint32_t before = avr_->pc;
        const int state = avr_run(avr_);
        ++instructions_;
        if (state == cpu_Done || state == cpu_Crashed)
            return false;
        // A flag wait is met at the start of a pass, after its jump back.
        if (skipFlagWaits_ && avr_->pc < before)
            SkipFlagWait(end);
    }
    return true;
}

void BoardMcu::SkipFlagWait(std::uint64_t end)
{
    // A watchdog that has run out resets the MCU at the next instruction
    // (simavr swaps its run function for one that resets); a sleeping MCU
    // has no pass to skip.
    if (avr_->state != cpu_Running || avr_->run != runInstruction_)
        return;
    const std::span<const std::uint8_t> code(avr_->flash, avr_->codeend + 1);
    std::optional<FlagWait> wait = FlagWaitAt(code, avr_->pc);
    std::optional<CountingWait> counting;
    if (!wait) {
        counting = CountingWaitAt(code, avr_->pc);
        if (counting)
            wait = counting->flag;
    }
    if (!wait) {
        if (const std::optional<DelayLoop> delay = DelayLoopAt(code, avr_->pc))
            SkipDelayLoop(*delay, end);
        return;
    }
    if (!OnlyTimedEventsChange(wait->address))
        return;
    // The flag as the next pass reads it: a timed event after the last read
    // may have changed it already.
    const bool set = ((avr_->data[wait->address] >> wait->bit) & 1) != 0;
    if (set == wait->leavesWhenSet)
        return;
    // A read of the UART's status tells the board there is room when the
    // receiver is on and its queue is empty (XON): the bytes that wait for
    // room would go in, and a board not yet told would be told. Skipped there
    // only once neither is so. With bytes in the queue a read tells nothing,
    // and only the program's reads of the data register take them out.
    // (simavr's header declares the queue's ring but not its functions: empty
    // where the read cursor meets the write cursor.)
    const bool readTellsRoom = avr_regbit_get(avr_, uart_->rxen) != 0 && uart_->input.read == uart_->input.write;
    if (wait->address == kUcsr0a && readTellsRoom && (!toReceive_.empty() || !uartReady_))
        return;
    std::uint64_t passes = PassesBeforeTheNextEvent(end, wait->cyclesPerPass);
    if (counting) {
        SkipCountingWait(*counting, passes);
        return;
    }
    if (passes == 0)
        return;
    CountThrough(passes, wait->cyclesPerPass);
    // The last skipped pass loaded the register as it is now.
    if (wait->loadsInto != FlagWait::kNoRegister)
        avr_->data[wait->loadsInto] = avr_->data[wait->address];
}

std::uint64_t BoardMcu::PassesBeforeTheNextEvent(std::uint64_t end, std::uint8_t cyclesPerPass) const
{
    // An interrupt about to be taken ends the loop too, and one enabled by
    // the instruction before changes simavr's interrupt state at the next.
    if (avr_->sreg[S_I] != 0 && (avr_->interrupt_state != 0 || avr_has_pending_interrupts(avr_) != 0))
        return 0;
    // Up to the slice's end, and short of the next timed event: the pass
    // during which it falls runs instruction by instruction, so the event
    // comes after the very instruction it would have come after.
    std::uint64_t until = end;
    if (const avr_cycle_timer_slot_t* next = avr_->cycle_timers.timer; next != nullptr)
        until = std::min(until, next->when - 1);
    if (until <= avr_->cycle)
        return 0;
    return (until - avr_->cycle) / cyclesPerPass;
}

void BoardMcu::CountThrough(std::uint64_t passes, std::uint8_t cyclesPerPass)
{
    avr_->cycle += passes * cyclesPerPass;
    skipped_ += passes * cyclesPerPass;
}

void BoardMcu::RunOnePass()
{
    const std::uint32_t start = avr_->pc;
    for (int instruction = 0; instruction < kLongestPassInstructions; ++instruction) {
        (void)avr_run(avr_);
        ++instructions_;
        if (avr_->pc == start || avr_->state != cpu_Running)
            break;
    }
}

void BoardMcu::SkipDelayLoop(const DelayLoop& loop, std::uint64_t end)
{
    std::uint64_t passes = PassesBeforeTheNextEvent(end, loop.cyclesPerPass);
    std::uint32_t count = ReadCount(avr_->data, loop.count, loop.bytes);
    // Every pass counted, and the one run after them, must go on: the count
    // stays above 0.
    if (count < 3)
        return;
    passes = std::min<std::uint64_t>(passes, count - 2);
    if (passes < 2)
        return;
    --passes;
    count -= static_cast<std::uint32_t>(passes);
    WriteCount(avr_->data, loop.count, loop.bytes, count);
    CountThrough(passes, loop.cyclesPerPass);
    // The pass that sets the status flags as the last counted one would have.
    RunOnePass();
}

void BoardMcu::SkipCountingWait(const CountingWait& wait, std::uint64_t passes)
{
    std::uint32_t count = ReadCount(avr_->data, wait.count, 4);
    const std::uint32_t limit = static_cast<std::uint32_t>(avr_->data[wait.limitHigh]) << 24 |
                                static_cast<std::uint32_t>(wait.limitLow[2]) << 16 |
                                static_cast<std::uint32_t>(wait.limitLow[1]) << 8 | wait.limitLow[0];
    // Every pass counted, and the one run after them, must go on: the count
    // stays below the limit.
    if (count >= limit - 1)
        return;
    passes = std::min<std::uint64_t>(passes, limit - 2 - count);
    // One pass is run after the counted ones, so they are one fewer.
    if (passes < 2)
        return;
    --passes;
    count += static_cast<std::uint32_t>(passes);
    WriteCount(avr_->data, wait.count, 4, count);
    CountThrough(passes, wait.flag.cyclesPerPass);
    // The pass that sets the working registers and the status flags as the
    // last counted one would have: it ends where it starts, before the
    // next timed event.
    RunOnePass();
}

std::uint64_t BoardMcu::MicrosecondsSinceReset() const { return CyclesSinceReset() / (kClockHz / 1000000); }

std::uint64_t BoardMcu::CyclesSinceReset() const { return avr_->cycle - resetCycle_; }

std::uint32_t BoardMcu::ProgramCounter() const { return avr_->pc; }

std::uint8_t BoardMcu::StatusRegister() const
{
    std::uint8_t sreg = 0;
    for (int bit = 0; bit < 8; ++bit)
        sreg = static_cast<std::uint8_t>(sreg | (avr_->sreg[bit] != 0 ? 1 : 0) << bit);
    return sreg;
}

std::vector<std::uint8_t> BoardMcu::DataSpace() const
{
    return {avr_->data, avr_->data + avr_->ramend + 1};
}

void BoardMcu::Receive(const std::vector<std::uint8_t>& bytes)
{
    toReceive_.insert(toReceive_.end(), bytes.begin(), bytes.end());
    Feed();
}

void BoardMcu::Feed()
{
    // The UART raises XOFF from inside the input IRQ when its queue fills.
    while (uartReady_ && !toReceive_.empty()) {
        const std::uint8_t byte = toReceive_.front();
        toReceive_.pop_front();
        avr_raise_irq(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT), byte);
    }
}

namespace {

// simavr indexes its Flash buffer with the Z pointer unchecked: LPM and SPM
// with the 16 bits of Z (and a page past them), ELPM, which this chip
// lacks, with r0 in place of RAMPZ. So a bare chip's buffer reaches as far
// as 24 bits do; what lies past the Flash reads as erased up to where LPM
// reaches, and just past the Flash's end simavr keeps the opcode that wraps
// the program counter to 0.
constexpr std::size_t kLpmReach = (std::size_t{1} << 16) + 256;
constexpr std::size_t kElpmReach = (std::size_t{1} << 24) + 256;

}  // namespace

BoardMcu::BoardMcu(const BareChip& chip)
{
    MakeCore();
    // simavr's wait for the wall clock while the MCU sleeps would hold up
    // the caller's loop; the caller keeps the pace itself.
    avr_->sleep = [](avr_t*, avr_cycle_count_t) {};
    auto* larger = static_cast<std::uint8_t*>(std::realloc(avr_->flash, kElpmReach));
    if (larger == nullptr)
        throw std::runtime_error("no memory for the Flash");
    avr_->flash = larger;
    // The UART's bytes stay in the queues; nobody listens to this chip's.
    std::uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), OnTransmit, this);
    Restart(chip);
}

void BoardMcu::Restart(const BareChip& chip)
{
    const std::size_t flashSize = avr_->flashend + 1;
    const std::size_t eepromSize = avr_->e2end + 1;
    if (chip.flash.size() != flashSize || chip.eeprom.size() != eepromSize)
        throw std::runtime_error("the memories are not those of this chip");
    avr_->frequency = chip.clockHz;
    std::copy(chip.flash.begin(), chip.flash.end(), avr_->flash);
    std::fill(avr_->flash + flashSize + 2, avr_->flash + kLpmReach, 0xFF);
    std::vector<std::uint8_t> eeprom = chip.eeprom;
    avr_eeprom_desc_t desc{eeprom.data(), 0, static_cast<std::uint32_t>(eepromSize)};
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_SET, &desc);
    resetAddress_ = chip.resetAddress;
    Reset();
    if (chip.powerOn) {
        avr_regbit_clear(avr_, avr_->reset_flags.extrf);
        avr_regbit_set(avr_, avr_->reset_flags.porf);
    }
}

std::vector<std::uint8_t> BoardMcu::Flash() const
{
    return {avr_->flash, avr_->flash + avr_->flashend + 1};
}

std::vector<std::uint8_t> BoardMcu::Eeprom() const
{
    std::vector<std::uint8_t> eeprom(avr_->e2end + 1);
    avr_eeprom_desc_t desc{eeprom.data(), 0, static_cast<std::uint32_t>(eeprom.size())};
    avr_ioctl(avr_, AVR_IOCTL_EEPROM_GET, &desc);
    // simavr hands out its own bytes when asked without a buffer of ours.
    if (desc.ee != eeprom.data())
        std::copy(desc.ee, desc.ee + eeprom.size(), eeprom.begin());
    return eeprom;
}

bool BoardMcu::Halted() const
{
    const std::uint32_t pc = avr_->pc;
    return avr_->state == cpu_Running && avr_->sreg[S_I] == 0 && pc + 1 <= avr_->flashend &&
           avr_->flash[pc] == 0xFF && avr_->flash[pc + 1] == 0xCF;
}

void BoardMcu::Save() const
{
    if (flashFile_.empty())
        return;
    WriteAtomically(flashFile_, avr_->flash, avr_->flashend + 1);
    const std::vector<std::uint8_t> eeprom = Eeprom();
    WriteAtomically(eepromFile_, eeprom.data(), eeprom.size());
}

void BoardMcu::OnTransmit(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* mcu = static_cast<BoardMcu*>(param);
    mcu->transmitted_.push_back(static_cast<std::uint8_t>(value));
    mcu->transmitCycles_.push_back(mcu->CyclesSinceReset());
}

void BoardMcu::OnXon(avr_irq_t*, std::uint32_t, void* param)
{
    auto* mcu = static_cast<BoardMcu*>(param);
    mcu->uartReady_ = true;
    mcu->Feed();
}

void BoardMcu::OnXoff(avr_irq_t*, std::uint32_t, void* param) { static_cast<BoardMcu*>(param)->uartReady_ = false; }

}  // namespace velmora::board
