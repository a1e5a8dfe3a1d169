#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tunnel/socket_io.hpp"

namespace vesk::tunnel {
namespace {

SocketIo Outcome(ssize_t n) {
  if (n >= 0) return {SocketIo::State::kMoved, static_cast<size_t>(n)};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {SocketIo::State::kWouldBlock, 0};
  if (errno == EPIPE || errno == ECONNRESET) return {SocketIo::State::kEnded, 0};
  return {SocketIo::State::kFailed, 0};
}

}  // namespace

Result<void> PrepareRelaySocket(socket_t socket) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
    return Fail(Error::FromErrno(errno, "fcntl"));
  }
  return {};
}

SocketIo SendSome(socket_t socket, const char* data, size_t len) {
  for (;;) {
    const ssize_t n = send(socket, data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return Outcome(n);
  }
}

SocketIo ReceiveSome(socket_t socket, char* into, size_t room) {
  for (;;) {
    const ssize_t n = recv(socket, into, room, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return {SocketIo::State::kEnded, 0};
    return Outcome(n);
  }
}

void ShutdownSending(socket_t socket) {
  shutdown(socket, SHUT_WR);
}

void CloseRelaySocket(socket_t socket) {
  if (socket != SSH_INVALID_SOCKET) close(socket);
}

}  // namespace vesk::tunnel
