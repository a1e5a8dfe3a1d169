#pragma once

// The operating system's part of the sockets in this folder; what they do with it is the same
// on every platform.
#include <optional>

#include "net/tcp_stream.hpp"
#include "net/tcp_dial_system.hpp"

namespace vesk::net {

void CloseSocketHandle(WaitHandle handle);
IoResult Receive(WaitHandle handle, char* into, size_t room);
IoResult Send(WaitHandle handle, const char* data, size_t len);
// A socket listening on the address, never blocking; nothing when the system has no such
// address (an IPv6 loopback on a system without IPv6).
Result<std::optional<WaitHandle>> ListenOn(const net::TcpAddress& address);
uint16_t LocalPort(WaitHandle handle);
// A connection waiting, never blocking, or nothing.
Result<std::optional<WaitHandle>> AcceptOn(WaitHandle listener);

}  // namespace vesk::net
