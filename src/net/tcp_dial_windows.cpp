#include <winsock2.h>
// ws2tcpip.h and mstcpip.h need winsock2.h first.
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <string_view>

#include "base/wide_windows.hpp"
#include "net/tcp_dial_system.hpp"

namespace vesk::net {

Result<void> StartNetwork() {
  static const int started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return Fail(SystemError(static_cast<DWORD>(started), "WSAStartup"));
  return {};
}

Resolved LookUp(const std::string& host, const std::string& port) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ADDRINFOW* list = nullptr;
  Resolved resolved;
  resolved.code = ::GetAddrInfoW(Widen(host).c_str(), Widen(port).c_str(), &hints, &list);
  if (resolved.code != 0) return resolved;
  for (const ADDRINFOW* ai = list; ai != nullptr; ai = ai->ai_next) {
    resolved.addresses.push_back({ai->ai_family, ai->ai_socktype, ai->ai_protocol,
                                  std::string(reinterpret_cast<const char*>(ai->ai_addr),
                                              ai->ai_addrlen)});
  }
  ::FreeAddrInfoW(list);
  return resolved;
}

Result<socket_t> ConnectOne(const TcpAddress& address, DialClock::time_point deadline) {
  const SOCKET s = ::WSASocketW(address.family, address.socktype, address.protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    return Fail(SystemError(static_cast<DWORD>(::WSAGetLastError()), "创建套接字"));
  }
  u_long non_blocking = 1;
  ::ioctlsocket(s, FIONBIO, &non_blocking);
  int err = 0;
  if (::connect(s, reinterpret_cast<const sockaddr*>(address.address.data()),
                static_cast<int>(address.address.size())) != 0) {
    err = ::WSAGetLastError();
    if (err == WSAEWOULDBLOCK) {
      // A refused connection shows in the exception set, not as writable.
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - DialClock::now());
      const long long us = std::max<long long>(left.count(), 0);
      timeval wait{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
      if (::select(0, nullptr, &writable, &failed, &wait) <= 0) {
        ::closesocket(s);
        return Fail("连接超时");
      }
      int len = sizeof err;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    }
  }
  if (err != 0) {
    ::closesocket(s);
    return Fail(SystemError(static_cast<DWORD>(err)));
  }
  non_blocking = 0;
  ::ioctlsocket(s, FIONBIO, &non_blocking);
  return s;
}

void PrepareSocket(socket_t s, std::chrono::seconds keep_idle) {
  const BOOL on = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(keep_idle.count() * 1000);
  values.keepaliveinterval = values.keepalivetime;
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
             nullptr);
  // Keystrokes of an interactive session must not wait for more data to fill a segment.
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// Socket handles are reused once closed, so a socket is known by its two ends as well.
uint64_t SocketIdentity(socket_t s) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  int local_len = sizeof local;
  int peer_len = sizeof peer;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
    return 0;
  }
  const std::string_view ends[] = {
      {reinterpret_cast<const char*>(&local), static_cast<size_t>(local_len)},
      {reinterpret_cast<const char*>(&peer), static_cast<size_t>(peer_len)}};
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const auto end : ends) {
    for (const char c : end) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

void CloseSocket(const TcpSocket& socket) {
  if (socket.fd != INVALID_SOCKET && SocketIdentity(socket.fd) == socket.identity) {
    ::closesocket(socket.fd);
  }
}

void ShutdownSocket(socket_t fd) {
  ::shutdown(fd, SD_BOTH);
}

}  // namespace vesk::net
