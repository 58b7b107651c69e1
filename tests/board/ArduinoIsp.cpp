#include "tests/board/ArduinoIsp.h"

#include <algorithm>
#include <string_view>

namespace velmora::board {

namespace {

// The STK500 version 1 bytes (Atmel's AVR061) the sketch knows.
constexpr std::uint8_t kOk = 0x10;
constexpr std::uint8_t kFailed = 0x11;
constexpr std::uint8_t kUnknown = 0x12;
constexpr std::uint8_t kInSync = 0x14;
constexpr std::uint8_t kNoSync = 0x15;
constexpr std::uint8_t kEop = 0x20;  // CRC_EOP, a space

constexpr std::uint8_t kHardwareVersion = 2;
constexpr std::uint8_t kSoftwareMajor = 1;
constexpr std::uint8_t kSoftwareMinor = 18;
// The sketch writes the EEPROM in chunks of this many bytes.
constexpr std::size_t kEepromChunk = 32;

}  // namespace

void ArduinoIsp::Receive(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& reply)
{
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    std::size_t used = 0;
    for (;;) {
        const std::size_t length = CommandLength(input_.data() + used, input_.size() - used);
        if (length == 0 || used + length > input_.size())
            break;
        Execute(input_.data() + used, length, reply);
        used += length;
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(used));
}

std::size_t ArduinoIsp::CommandLength(const std::uint8_t* bytes, std::size_t size) const
{
    // The sketch reads each command byte by byte with getch(); these are the
    // counts it reads, the closing CRC_EOP check included.
    if (size == 0)
        return 0;
    switch (bytes[0]) {
    case '0':
    case '1':
    case 'P':
    case 'Q':
    case 'u':
        return 2;
    case 'A':
    case 0x61:
        return 3;
    case 'U':
    case 0x60:
        return 4;
    case 't':
        return 5;
    case 'V':
        return 6;
    case 'E':
        return 7;
    case 'B':
        return 22;
    case kEop:
        return 1;
    case 0x64: {  // program page: length, memory type, data, CRC_EOP
        if (size < 4)
            return 0;
        const std::size_t length = static_cast<std::size_t>(bytes[1]) << 8 | bytes[2];
        if (bytes[3] == 'F')
            return 4 + length + 1;
        if (bytes[3] == 'E')
            return length > param_.eepromSize ? 5 : 4 + length + 1;
        return 4;
    }
    default:
        return 2;
    }
}

std::uint8_t ArduinoIsp::Spi(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    return target_.Transfer({a, b, c, d})[3];
}

void ArduinoIsp::ResetTarget(bool reset)
{
    // AVRs have an active-low reset; AT89 parts (device codes from 0xE0 on)
    // an active-high one, and the sketch drives the pin the other way round.
    const bool activeHigh = param_.deviceCode >= 0xE0;
    target_.HoldInReset(activeHigh ? !reset : reset);
}

void ArduinoIsp::StartProgrammingMode()
{
    ResetTarget(true);
    // The echo of $53 is not looked at: "P" is answered OK either way.
    (void)Spi(0xAC, 0x53, 0x00, 0x00);
    pmode_ = true;
}

void ArduinoIsp::EndProgrammingMode()
{
    ResetTarget(false);
    pmode_ = false;
}

std::uint16_t ArduinoIsp::CurrentPage() const
{
    switch (param_.pageSize) {
    case 32:
        return here_ & 0xFFF0;
    case 64:
        return here_ & 0xFFE0;
    case 128:
        return here_ & 0xFFC0;
    case 256:
        return here_ & 0xFF80;
    default:
        return here_;
    }
}

void ArduinoIsp::WriteFlashPages(const std::uint8_t* data, std::size_t length)
{
    std::size_t x = 0;
    std::uint16_t page = CurrentPage();
    auto commit = [this](std::uint16_t address) { (void)Spi(0x4C, address >> 8 & 0xFF, address & 0xFF, 0); };
    while (x < length) {
        if (page != CurrentPage()) {
            commit(page);
            page = CurrentPage();
        }
        const std::uint8_t low = data[x++];
        const std::uint8_t high = x < length ? data[x] : 0xFF;
        ++x;
        (void)Spi(0x40, here_ >> 8 & 0xFF, here_ & 0xFF, low);
        (void)Spi(0x48, here_ >> 8 & 0xFF, here_ & 0xFF, high);
        ++here_;
    }
    commit(page);
}

std::uint8_t ArduinoIsp::WriteEeprom(const std::uint8_t* data, std::size_t length)
{
    // "here" is taken for a word address, so the byte address is twice it.
    std::uint16_t start = static_cast<std::uint16_t>(here_ * 2);
    if (length > param_.eepromSize) {
        ++error_;
        return kFailed;
    }
    for (std::size_t done = 0; done < length; done += kEepromChunk) {
        const std::size_t chunk = std::min(kEepromChunk, length - done);
        for (std::size_t i = 0; i < chunk; ++i) {
            const std::uint16_t address = static_cast<std::uint16_t>(start + done + i);
            (void)Spi(0xC0, address >> 8 & 0xFF, address & 0xFF, data[done + i]);
        }
    }
    return kOk;
}

void ArduinoIsp::Execute(const std::uint8_t* command, std::size_t length, std::vector<std::uint8_t>& reply)
{
    const std::uint8_t last = command[length - 1];
    auto emptyReply = [&](std::uint8_t eop) {
        if (eop == kEop) {
            reply.push_back(kInSync);
            reply.push_back(kOk);
        } else {
            ++error_;
            reply.push_back(kNoSync);
        }
    };
    auto byteReply = [&](std::uint8_t value, std::uint8_t eop) {
        if (eop == kEop) {
            reply.insert(reply.end(), {kInSync, value, kOk});
        } else {
            ++error_;
            reply.push_back(kNoSync);
        }
    };

    switch (command[0]) {
    case '0':  // sign on
        error_ = 0;
        emptyReply(last);
        return;
    case '1':
        if (last == kEop) {
            reply.push_back(kInSync);
            for (char c : std::string_view("AVR ISP"))
                reply.push_back(static_cast<std::uint8_t>(c));
            reply.push_back(kOk);
        } else {
            ++error_;
            reply.push_back(kNoSync);
        }
        return;
    case 'A': {  // get parameter
        std::uint8_t value = 0;
        switch (command[1]) {
        case 0x80:
            value = kHardwareVersion;
            break;
        case 0x81:
            value = kSoftwareMajor;
            break;
        case 0x82:
            value = kSoftwareMinor;
            break;
        case 0x93:
            value = 'S';  // a serial programmer
            break;
        default:
            break;
        }
        byteReply(value, last);
        return;
    }
    case 'B':  // device parameters: 20 bytes, big-endian sizes
        param_.deviceCode = command[1];
        param_.pageSize = static_cast<std::uint16_t>(command[13] << 8 | command[14]);
        param_.eepromSize = static_cast<std::uint16_t>(command[15] << 8 | command[16]);
        emptyReply(last);
        return;
    case 'E':  // extended parameters: ignored
        emptyReply(last);
        return;
    case 'P':
        if (!pmode_)
            StartProgrammingMode();
        emptyReply(last);
        return;
    case 'U':
        here_ = static_cast<std::uint16_t>(command[1] | command[2] << 8);
        emptyReply(last);
        return;
    case 0x60:  // program Flash and data bytes: accepted, nothing done
    case 0x61:
        emptyReply(last);
        return;
    case 0x64: {  // program page
        const std::size_t size = static_cast<std::size_t>(command[1]) << 8 | command[2];
        if (command[3] == 'F') {
            if (last == kEop) {
                reply.push_back(kInSync);
                WriteFlashPages(command + 4, size);
                reply.push_back(kOk);
            } else {
                ++error_;
                reply.push_back(kNoSync);
            }
            return;
        }
        if (command[3] == 'E') {
            // The sketch writes each chunk as it arrives, before it looks
            // for the CRC_EOP.
            const std::uint8_t result = WriteEeprom(command + 4, size);
            if (last == kEop) {
                reply.push_back(kInSync);
                reply.push_back(result);
            } else {
                ++error_;
                reply.push_back(kNoSync);
            }
            return;
        }
        reply.push_back(kFailed);
        return;
    }
    case 't': {  // read page
        if (last != kEop) {
            ++error_;
            reply.push_back(kNoSync);
            return;
        }
        reply.push_back(kInSync);
        const std::size_t size = static_cast<std::size_t>(command[1]) << 8 | command[2];
        std::uint8_t result = kFailed;
        if (command[3] == 'F') {
            for (std::size_t x = 0; x < size; x += 2) {
                reply.push_back(Spi(0x20, here_ >> 8 & 0xFF, here_ & 0xFF, 0));
                reply.push_back(Spi(0x28, here_ >> 8 & 0xFF, here_ & 0xFF, 0));
                ++here_;
            }
            result = kOk;
        } else if (command[3] == 'E') {
            const std::uint16_t start = static_cast<std::uint16_t>(here_ * 2);
            for (std::size_t x = 0; x < size; ++x) {
                const std::uint16_t address = static_cast<std::uint16_t>(start + x);
                reply.push_back(Spi(0xA0, address >> 8 & 0xFF, address & 0xFF, 0xFF));
            }
            result = kOk;
        }
        reply.push_back(result);
        return;
    }
    case 'V':  // universal: one serial programming instruction
        byteReply(Spi(command[1], command[2], command[3], command[4]), last);
        return;
    case 'Q':
        error_ = 0;
        EndProgrammingMode();
        emptyReply(last);
        return;
    case 'u':  // read signature
        if (last != kEop) {
            ++error_;
            reply.push_back(kNoSync);
            return;
        }
        reply.push_back(kInSync);
        for (std::uint8_t i = 0; i < 3; ++i)
            reply.push_back(Spi(0x30, 0x00, i, 0x00));
        reply.push_back(kOk);
        return;
    case kEop:  // a command was expected: how the sketch gets back in sync
        ++error_;
        reply.push_back(kNoSync);
        return;
    default:
        ++error_;
        reply.push_back(last == kEop ? kUnknown : kNoSync);
        return;
    }
}

}  // namespace velmora::board
