#include "tests/board/BoardMcu.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "base/AtomicReplace.h"

#include <simavr/avr_eeprom.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_hex.h>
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
    avr_ = avr_make_mcu_by_name(kCore);
    if (avr_ == nullptr)
        throw std::runtime_error("simavr has no core for the ATmega328P");
    avr_init(avr_);
    avr_->frequency = kClockHz;
    avr_->log = LOG_ERROR;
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
}

bool BoardMcu::Run(std::uint64_t cycles)
{
    const std::uint64_t end = avr_->cycle + cycles;
    while (avr_->cycle < end) {
        const int state = avr_run(avr_);
        if (state == cpu_Done || state == cpu_Crashed)
            return false;
    }
    return true;
}

std::uint64_t BoardMcu::MicrosecondsSinceReset() const
{
    return (avr_->cycle - resetCycle_) / (kClockHz / 1000000);
}

std::uint64_t BoardMcu::CyclesSinceReset() const { return avr_->cycle - resetCycle_; }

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
    avr_ = avr_make_mcu_by_name(kCore);
    if (avr_ == nullptr)
        throw std::runtime_error("simavr has no core for the ATmega328P");
    avr_init(avr_);
    avr_->log = LOG_ERROR;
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
    static_cast<BoardMcu*>(param)->transmitted_.push_back(static_cast<std::uint8_t>(value));
}

void BoardMcu::OnXon(avr_irq_t*, std::uint32_t, void* param)
{
    auto* mcu = static_cast<BoardMcu*>(param);
    mcu->uartReady_ = true;
    mcu->Feed();
}

void BoardMcu::OnXoff(avr_irq_t*, std::uint32_t, void* param) { static_cast<BoardMcu*>(param)->uartReady_ = false; }

}  // namespace velmora::board
