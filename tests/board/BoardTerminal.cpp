#include "tests/board/BoardTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace velmora::board {

BoardTerminal::BoardTerminal()
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error(std::string("cannot create a pseudo-terminal: ") + std::strerror(errno));
    const char* name = ptsname(master_);
    if (name == nullptr)
        throw std::runtime_error("the pseudo-terminal has no name");
    slavePath_ = name;

    // A raw line from the start: no echo of the tool's bytes back to it, no
    // translation of CR or LF in the binary protocol.
    termios settings{};
    if (tcgetattr(master_, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(master_, TCSANOW, &settings);
    }
    int on = 1;
    if (ioctl(master_, TIOCPKT, &on) != 0)
        throw std::runtime_error(std::string("no packet mode on the pseudo-terminal: ") + std::strerror(errno));
}

BoardTerminal::~BoardTerminal()
{
    if (master_ >= 0)
        close(master_);
}

bool BoardTerminal::SlaveOpen() const
{
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, 0) < 0)
        return false;
    return (watch.revents & POLLHUP) == 0;
}

void BoardTerminal::WaitForInput(int milliseconds) const
{
    pollfd watch{master_, POLLIN, 0};
    (void)poll(&watch, 1, milliseconds);
}

bool BoardTerminal::Receive(std::vector<std::uint8_t>& received)
{
    bool flushed = false;
    std::uint8_t packet[1024];
    for (;;) {
        const ssize_t count = read(master_, packet, sizeof packet);
        if (count <= 0)  // EAGAIN: nothing more; EIO: the slave is closed
            return flushed;
        if (packet[0] == TIOCPKT_DATA) {
            received.insert(received.end(), packet + 1, packet + count);
        } else if ((packet[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE)) != 0) {
            flushed = true;
        }
    }
}

void BoardTerminal::Send(std::vector<std::uint8_t>& pending)
{
    if (pending.empty())
        return;
    const ssize_t count = write(master_, pending.data(), pending.size());
    if (count > 0)
        pending.erase(pending.begin(), pending.begin() + count);
}

unsigned BoardTerminal::LineSpeed() const
{
    termios settings{};
    if (tcgetattr(master_, &settings) != 0)
        return 0;
    static constexpr struct {
        speed_t code;
        unsigned baud;
    } kRates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
                  {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
                  {B230400, 230400}, {B460800, 460800}, {B500000, 500000}, {B921600, 921600}};
    const speed_t code = cfgetospeed(&settings);
    for (const auto& rate : kRates)
        if (rate.code == code)
            return rate.baud;
    return 0;
}

void BoardTerminal::WaitForInput(std::chrono::microseconds timeout) const
{
    pollfd watch{master_, POLLIN, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    (void)ppoll(&watch, 1, &wait, nullptr);
}

}  // namespace velmora::board
