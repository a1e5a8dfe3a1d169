#include "net/tcp_dial.hpp"

#include <future>
#include <thread>
#include <utility>

#include "base/system_text.hpp"
#include "net/tcp_dial_system.hpp"

namespace vesk::net {
namespace {

// Name resolution has no time limit of its own, so it runs on a thread that is left behind when
// the deadline passes; what it finds then goes away with the unread result.
Result<std::vector<TcpAddress>> Resolve(const std::string& host, const std::string& port,
                                        DialClock::time_point deadline) {
  std::promise<Resolved> promise;
  auto result = promise.get_future();
  std::thread([promise = std::move(promise), host, port]() mutable {
    promise.set_value(LookUp(host, port));
  }).detach();
  if (result.wait_until(deadline) != std::future_status::ready) return Fail("解析主机名超时");
  Resolved resolved = result.get();
  if (resolved.code != 0) {
    return Fail("解析主机名失败: " + ResolverErrorText(resolved.code, resolved.system_code));
  }
  return std::move(resolved.addresses);
}

}  // namespace

Result<TcpSocket> DialTcp(const std::string& host, const std::string& port,
                          std::chrono::milliseconds timeout, std::chrono::seconds keep_idle) {
  if (auto started = StartNetwork(); !started) return Fail(started.error());
  const auto deadline = DialClock::now() + timeout;
  auto addresses = Resolve(host, port, deadline);
  if (!addresses) return Fail(addresses.error());
  Error last("没有可用的地址");
  for (const TcpAddress& address : *addresses) {
    auto socket = ConnectOne(address, deadline);
    if (!socket) {
      last = socket.error();
      if (DialClock::now() >= deadline) break;
      continue;
    }
    PrepareSocket(*socket, keep_idle);
    return TcpSocket{*socket, SocketIdentity(*socket)};
  }
  return Fail(last);
}

TcpSocket AdoptSocket(socket_t fd) {
  return TcpSocket{fd, SocketIdentity(fd)};
}

}  // namespace vesk::net
