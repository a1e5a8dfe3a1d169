#include "tunnel/forward_text.hpp"

#include "base/error.hpp"

namespace vesk::tunnel {
namespace {

// Where no bind address is named, local listeners take the loopback addresses; the IPv4 one
// is the one users type.
constexpr const char* kLoopback = "127.0.0.1";

std::string HostPort(const std::string& host, int port) {
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

}  // namespace

std::string ForwardText(const model::Forward& forward) {
  const std::string& bind = forward.bind_host;
  switch (forward.kind) {
    case model::Forward::Kind::kLocal:
      return Format("本地转发 %s → %s", HostPort(bind.empty() ? kLoopback : bind, forward.bind_port),
                    HostPort(forward.host, forward.host_port));
    case model::Forward::Kind::kRemote:
      return Format("远程转发 服务器 %s → %s",
                    bind.empty() ? std::to_string(forward.bind_port) : HostPort(bind, forward.bind_port),
                    HostPort(forward.host, forward.host_port));
    case model::Forward::Kind::kDynamic:
      return Format("SOCKS 代理 %s", HostPort(bind.empty() ? kLoopback : bind, forward.bind_port));
  }
  return {};
}

}  // namespace vesk::tunnel
