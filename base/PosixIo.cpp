#include "base/PosixIo.h"

#include <cerrno>

#include <unistd.h>

namespace velmora {

ssize_t ReadSome(int fd, void* to, std::size_t size)
{
    ssize_t got = 0;
    do {
        got = ::read(fd, to, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

std::size_t ReadUpTo(int fd, void* to, std::size_t size)
{
    auto* bytes = static_cast<char*>(to);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ReadSome(fd, bytes + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace velmora
