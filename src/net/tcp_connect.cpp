#include "net/tcp_connect.hpp"

#include "base/system_text.hpp"
#include "net/socket_system.hpp"

namespace vesk::net {

Result<TcpConnect> TcpConnect::Start(const std::string& host, uint16_t port) {
  if (auto started = net::StartNetwork(); !started) return Fail(started.error());
  net::Resolved resolved = net::LookUp(host, std::to_string(port));
  if (resolved.code != 0) {
    return Fail("解析主机名失败: " + ResolverErrorText(resolved.code, resolved.system_code));
  }
  TcpConnect connect(std::move(resolved.addresses));
  if (!connect.StartNext()) return Fail(connect.last_);
  return connect;
}

bool TcpConnect::StartNext() {
  attempt_.Close();
  while (next_ < addresses_.size()) {
    auto started = net::StartConnect(addresses_[next_++]);
    if (started) {
      attempt_ = TcpStream(*started);
      return true;
    }
    last_ = started.error();
  }
  return false;
}

Result<std::optional<TcpStream>> TcpConnect::Continue() {
  auto outcome = ConnectOutcome(attempt_.Handle());
  if (outcome) return std::optional<TcpStream>(std::move(attempt_));
  last_ = outcome.error();
  if (!StartNext()) return Fail(last_);
  return std::optional<TcpStream>();
}

}  // namespace vesk::net
