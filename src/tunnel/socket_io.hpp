#pragma once

#include <libssh/libssh.h>

#include <cstddef>

#include "base/error.hpp"

namespace vesk::tunnel {

// Non-blocking byte I/O on one end of a connected stream socket, for the relay.

// What a call moved, or why it moved nothing.
struct SocketIo {
  enum class State { kMoved, kWouldBlock, kEnded, kFailed };
  State state = State::kMoved;
  size_t bytes = 0;
};

// Makes the socket non-blocking (and on Windows, where the pair is a loopback connection,
// sends small writes at once).
Result<void> PrepareRelaySocket(socket_t socket);
// kEnded: the peer is gone and takes no more. Never raises SIGPIPE.
SocketIo SendSome(socket_t socket, const char* data, size_t len);
// kEnded: the end of the stream.
SocketIo ReceiveSome(socket_t socket, char* into, size_t room);
// The peer reads the end of the stream; it may still send.
void ShutdownSending(socket_t socket);
void CloseRelaySocket(socket_t socket);

}  // namespace vesk::tunnel
