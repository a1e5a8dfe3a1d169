#include "net/tcp_listener.hpp"

#include <utility>

#include "base/system_text.hpp"
#include "net/socket_system.hpp"

namespace vesk::net {
namespace {

Result<std::vector<net::TcpAddress>> BindAddresses(const std::string& bind,
                                                         uint16_t port) {
  const std::string service = std::to_string(port);
  std::vector<std::string> hosts;
  if (bind.empty()) {
    hosts = {"127.0.0.1", "::1"};
  } else if (bind == "*") {
    hosts = {"0.0.0.0", "::"};
  } else {
    hosts = {bind};
  }
  std::vector<net::TcpAddress> addresses;
  for (const std::string& host : hosts) {
    net::Resolved resolved = net::LookUp(host, service);
    // Loopback and wildcard addresses of a family the system lacks are simply not there.
    if (resolved.code != 0 && hosts.size() > 1) continue;
    if (resolved.code != 0) {
      return Fail("解析监听地址失败: " +
                  ResolverErrorText(resolved.code, resolved.system_code));
    }
    for (auto& address : resolved.addresses) addresses.push_back(std::move(address));
  }
  return addresses;
}

}  // namespace

Result<TcpListener> TcpListener::Listen(const std::string& bind, uint16_t port) {
  if (auto started = net::StartNetwork(); !started) return Fail(started.error());
  auto addresses = BindAddresses(bind, port);
  if (!addresses) return Fail(addresses.error());
  TcpListener listener;
  for (const net::TcpAddress& address : *addresses) {
    auto handle = ListenOn(address);
    // One address taken by someone else would send some clients there: all or nothing.
    if (!handle) return Fail(handle.error());
    if (*handle) listener.handles_.push_back(**handle);
  }
  if (listener.handles_.empty()) return Fail(std::string(CauseText(SystemCause::kAddressNotAvailable)));
  return listener;
}

TcpListener::TcpListener(TcpListener&& other) noexcept
    : handles_(std::exchange(other.handles_, {})) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    Close();
    handles_ = std::exchange(other.handles_, {});
  }
  return *this;
}

TcpListener::~TcpListener() {
  Close();
}

Result<std::optional<TcpStream>> TcpListener::Accept(WaitHandle handle) {
  auto accepted = AcceptOn(handle);
  if (!accepted) return Fail(accepted.error());
  if (!*accepted) return std::optional<TcpStream>();
  return std::optional<TcpStream>(TcpStream(**accepted));
}

uint16_t TcpListener::Port() const {
  return handles_.empty() ? 0 : LocalPort(handles_.front());
}

void TcpListener::Close() {
  for (const WaitHandle handle : std::exchange(handles_, {})) CloseSocketHandle(handle);
}

}  // namespace vesk::net
