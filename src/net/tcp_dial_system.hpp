#pragma once

// The operating system's part of DialTcp; the dial itself, with its deadline, is the same on
// every platform.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "net/tcp_dial.hpp"

namespace vesk::net {

using DialClock = std::chrono::steady_clock;

// One address a name resolved to, its socket address kept as the bytes the system gave.
struct TcpAddress {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  std::string address;
};

// What the system's resolver answered: `code` 0 and the addresses, or its failure code (and
// errno for a failure of the system itself).
struct Resolved {
  int code = 0;
  int system_code = 0;
  std::vector<TcpAddress> addresses;
};

// Whatever the system needs before its first socket.
Result<void> StartNetwork();
// The system's resolver, which waits as long as it takes.
Resolved LookUp(const std::string& host, const std::string& port);
// Connects to one address by the deadline; the socket comes back blocking.
Result<socket_t> ConnectOne(const TcpAddress& address, DialClock::time_point deadline);
// TCP keep-alive after `keep_idle`, and no waiting to fill segments.
void PrepareSocket(socket_t socket, std::chrono::seconds keep_idle);
// What tells this socket from a later one under the same handle.
uint64_t SocketIdentity(socket_t socket);

}  // namespace vesk::net
