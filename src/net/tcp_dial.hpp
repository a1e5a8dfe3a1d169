#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "base/error.hpp"

namespace vesk::net {

// A connected socket. libssh 0.10 leaves a socket it was handed open on some paths and closes
// it on others, so the socket is known by more than its descriptor number.
// Its handle is libssh's socket_t: a descriptor number on POSIX, a pointer-sized SOCKET on
// Windows.
struct TcpSocket {
  socket_t fd = SSH_INVALID_SOCKET;
  uint64_t identity = 0;
};

// Opens a TCP connection to host and port, name resolution included, within `timeout`, with
// TCP keep-alive on and `keepIdle` of idle time before the first probe.
Result<TcpSocket> DialTcp(const std::string& host, const std::string& port,
                          std::chrono::milliseconds timeout, std::chrono::seconds keep_idle);

// A connected socket made elsewhere (one end of a pair), known as DialTcp's are.
TcpSocket AdoptSocket(socket_t fd);

// Closes the socket unless it is closed already (its number then names something else or
// nothing).
void CloseSocket(const TcpSocket& socket);

// Ends both directions of a connected socket without closing it, so that whoever waits on it
// sees the end.
void ShutdownSocket(socket_t fd);

}  // namespace vesk::net
