#include <winsock2.h>
// ws2tcpip.h needs winsock2.h first.
#include <ws2tcpip.h>

#include <algorithm>

#include "base/system_text.hpp"
#include "net/socket_system.hpp"

namespace vesk::net {
namespace {

SOCKET Socket(WaitHandle handle) {
  return static_cast<SOCKET>(handle);
}

Error LastError() {
  return Error(SystemErrorText(::WSAGetLastError()));
}

// Forwarded bytes are somebody's keystrokes as often as a bulk copy.
void NoDelay(SOCKET s) {
  const BOOL on = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

Result<SOCKET> NewSocket(const net::TcpAddress& address) {
  const SOCKET s = ::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return Fail(LastError());
  u_long non_blocking = 1;
  ::ioctlsocket(s, FIONBIO, &non_blocking);
  return s;
}

IoResult Outcome(int n) {
  if (n != SOCKET_ERROR) return static_cast<size_t>(n);
  if (::WSAGetLastError() == WSAEWOULDBLOCK) return std::nullopt;
  return Fail(LastError());
}

}  // namespace

void CloseSocketHandle(WaitHandle handle) {
  ::closesocket(Socket(handle));
}

IoResult Receive(WaitHandle handle, char* into, size_t room) {
  return Outcome(::recv(Socket(handle), into, static_cast<int>(std::min<size_t>(room, 1 << 30)), 0));
}

IoResult Send(WaitHandle handle, const char* data, size_t len) {
  return Outcome(::send(Socket(handle), data, static_cast<int>(std::min<size_t>(len, 1 << 30)), 0));
}

Result<std::optional<WaitHandle>> ListenOn(const net::TcpAddress& address) {
  auto s = NewSocket(address);
  if (!s) {
    if (::WSAGetLastError() == WSAEAFNOSUPPORT) return std::optional<WaitHandle>();
    return Fail(s.error());
  }
  const BOOL on = TRUE;
  // No other program may take the port over while vesk listens on it.
  ::setsockopt(*s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  if (address.family == AF_INET6) {
    ::setsockopt(*s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&on), sizeof on);
  }
  if (::bind(*s, reinterpret_cast<const sockaddr*>(address.address.data()),
             static_cast<int>(address.address.size())) != 0 ||
      ::listen(*s, SOMAXCONN) != 0) {
    const int err = ::WSAGetLastError();
    ::closesocket(*s);
    if (err == WSAEADDRNOTAVAIL && address.family == AF_INET6) return std::optional<WaitHandle>();
    return Fail(SystemErrorText(err));
  }
  return std::optional<WaitHandle>(static_cast<WaitHandle>(*s));
}

uint16_t LocalPort(WaitHandle handle) {
  sockaddr_storage local{};
  int len = sizeof local;
  if (::getsockname(Socket(handle), reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  // The port sits at the same place in both families' addresses.
  return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
}

Result<std::optional<WaitHandle>> AcceptOn(WaitHandle listener) {
  const SOCKET s = ::accept(Socket(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    const int err = ::WSAGetLastError();
    if (err == WSAEWOULDBLOCK || err == WSAECONNRESET) return std::optional<WaitHandle>();
    return Fail(SystemErrorText(err));
  }
  // An accepted socket takes the listener's non-blocking mode; set it anyway, it costs nothing.
  u_long non_blocking = 1;
  ::ioctlsocket(s, FIONBIO, &non_blocking);
  NoDelay(s);
  return std::optional<WaitHandle>(static_cast<WaitHandle>(s));
}

}  // namespace vesk::net
