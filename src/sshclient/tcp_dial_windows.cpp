#include <winsock2.h>
// ws2tcpip.h and mstcpip.h need winsock2.h first.
#include <mstcpip.h>
#include <ws2tcpip.h>

#include <future>
#include <memory>
#include <string_view>
#include <thread>

#include "base/wide_windows.hpp"
#include "sshclient/tcp_dial.hpp"

namespace vesk::sshclient {
namespace {

using Clock = std::chrono::steady_clock;
using AddressList = std::shared_ptr<ADDRINFOW>;

Error SocketError(std::string_view op) {
  return SystemError(static_cast<DWORD>(::WSAGetLastError()), op);
}

Result<void> StartWinsock() {
  static const int started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (started != 0) return Fail(SystemError(static_cast<DWORD>(started), "WSAStartup"));
  return {};
}

// Name resolution has no time limit of its own, so it runs on a thread that is left behind when
// the deadline passes; the list it finds then goes away with the unread result.
Result<AddressList> Resolve(const std::string& host, const std::string& port,
                            Clock::time_point deadline) {
  std::promise<std::pair<int, AddressList>> promise;
  auto result = promise.get_future();
  std::thread([promise = std::move(promise), host = Widen(host), port = Widen(port)]() mutable {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* list = nullptr;
    const int rc = ::GetAddrInfoW(host.c_str(), port.c_str(), &hints, &list);
    promise.set_value({rc, AddressList(rc == 0 ? list : nullptr, [](ADDRINFOW* l) {
                         if (l != nullptr) ::FreeAddrInfoW(l);
                       })});
  }).detach();
  if (result.wait_until(deadline) != std::future_status::ready) return Fail("解析主机名超时");
  auto [rc, list] = result.get();
  if (rc != 0) {
    return Fail(Error::Wrap(SystemError(static_cast<DWORD>(rc)), "解析主机名失败: %w"));
  }
  return list;
}

Result<SOCKET> ConnectOne(const ADDRINFOW& ai, Clock::time_point deadline) {
  const SOCKET s = ::WSASocketW(ai.ai_family, ai.ai_socktype, ai.ai_protocol, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return Fail(SocketError("创建套接字"));
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  int err = 0;
  if (::connect(s, ai.ai_addr, static_cast<int>(ai.ai_addrlen)) != 0) {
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
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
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
    return Fail(Error::Wrap(SystemError(static_cast<DWORD>(err)), "连接: %w"));
  }
  nonBlocking = 0;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  return s;
}

// Socket handles are reused once closed, so a socket is known by its two ends as well.
uint64_t Identity(SOCKET s) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  int localLen = sizeof local;
  int peerLen = sizeof peer;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 ||
      ::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) {
    return 0;
  }
  const std::string_view ends[] = {
      {reinterpret_cast<const char*>(&local), static_cast<size_t>(localLen)},
      {reinterpret_cast<const char*>(&peer), static_cast<size_t>(peerLen)}};
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const auto end : ends) {
    for (const char c : end) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

void KeepAlive(SOCKET s, std::chrono::seconds idle) {
  const BOOL on = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(idle.count() * 1000);
  values.keepaliveinterval = values.keepalivetime;
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
             nullptr);
  // Keystrokes of an interactive session must not wait for more data to fill a segment.
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace

Result<TcpSocket> DialTcp(const std::string& host, const std::string& port,
                          std::chrono::milliseconds timeout, std::chrono::seconds keepIdle) {
  if (auto started = StartWinsock(); !started) return Fail(started.error());
  const auto deadline = Clock::now() + timeout;
  auto list = Resolve(host, port, deadline);
  if (!list) return Fail(list.error());
  Error last("没有可用的地址");
  for (const ADDRINFOW* ai = list->get(); ai != nullptr; ai = ai->ai_next) {
    auto s = ConnectOne(*ai, deadline);
    if (!s) {
      last = s.error();
      if (Clock::now() >= deadline) break;
      continue;
    }
    KeepAlive(*s, keepIdle);
    return TcpSocket{*s, Identity(*s)};
  }
  return Fail(last);
}

void CloseSocket(const TcpSocket& socket) {
  if (socket.fd != INVALID_SOCKET && Identity(socket.fd) == socket.identity) {
    ::closesocket(socket.fd);
  }
}

void ShutdownSocket(socket_t fd) {
  ::shutdown(fd, SD_BOTH);
}

}  // namespace vesk::sshclient
