#pragma once

#include <cstddef>

#include <sys/types.h>

namespace velmora {

// read and write on a descriptor as Velmora needs them: a signal that
// arrives during the call (the launcher's SIGCHLD, a debugger, a terminal
// resize) interrupts it with EINTR, which is no failure and is tried again.
// Plain system calls only, so they are also safe in a child between fork
// and exec.

// One read of up to size bytes: what read returns, never EINTR.
ssize_t ReadSome(int fd, void* to, std::size_t size);

// Reads up to size bytes; fewer only at the end of the file or on an error.
std::size_t ReadUpTo(int fd, void* to, std::size_t size);

// Writes every byte, also through short writes; false on an error.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace velmora
