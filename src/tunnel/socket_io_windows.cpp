#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/wide_windows.hpp"
#include "tunnel/socket_io.hpp"

namespace vesk::tunnel {
namespace {

SocketIo Outcome(int n) {
  if (n != SOCKET_ERROR) return {SocketIo::State::kMoved, static_cast<size_t>(n)};
  switch (::WSAGetLastError()) {
    case WSAEWOULDBLOCK:
      return {SocketIo::State::kWouldBlock, 0};
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
      return {SocketIo::State::kEnded, 0};
    default:
      return {SocketIo::State::kFailed, 0};
  }
}

// Winsock counts in ints.
int Chunk(size_t len) {
  return static_cast<int>(len > 1u << 30 ? 1u << 30 : len);
}

}  // namespace

Result<void> PrepareRelaySocket(socket_t socket) {
  u_long on = 1;
  const BOOL no_delay = TRUE;
  if (::ioctlsocket(socket, FIONBIO, &on) != 0 ||
      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay),
                   sizeof no_delay) != 0) {
    return Fail(SystemError(static_cast<DWORD>(::WSAGetLastError())));
  }
  return {};
}

SocketIo SendSome(socket_t socket, const char* data, size_t len) {
  return Outcome(::send(socket, data, Chunk(len), 0));
}

SocketIo ReceiveSome(socket_t socket, char* into, size_t room) {
  const int n = ::recv(socket, into, Chunk(room), 0);
  if (n == 0) return {SocketIo::State::kEnded, 0};
  return Outcome(n);
}

void ShutdownSending(socket_t socket) {
  ::shutdown(socket, SD_SEND);
}

void CloseRelaySocket(socket_t socket) {
  if (socket != SSH_INVALID_SOCKET) ::closesocket(socket);
}

}  // namespace vesk::tunnel
