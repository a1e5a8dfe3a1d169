#include "tunnel/forwards.hpp"

#include "console/print.hpp"
#include "base/visible_text.hpp"
#include "tunnel/forward_text.hpp"

namespace vesk::tunnel {

Forwards::Forwards(ssh::Client& client, ssh::EventLoop& loop)
    : client_(client), loop_(loop), connections_(client, loop), socks_(loop, connections_) {}

// The listeners first, so that no connection comes in while the rest goes.
Forwards::~Forwards() {
  listeners_.clear();
}

Result<void> Forwards::Add(const model::Forward& forward) {
  if (forward.kind == model::Forward::Kind::kRemote) {
    return Fail("暂不支持远程转发");
  }
  auto listener = net::TcpListener::Listen(forward.bind_host,
                                           static_cast<uint16_t>(forward.bind_port));
  if (!listener) return Fail(listener.error());
  PortListener::Accepted accepted;
  if (forward.kind == model::Forward::Kind::kLocal) {
    accepted = [this, host = forward.host, port = static_cast<uint16_t>(forward.host_port)](
                   net::TcpStream socket) { connections_.Connect(std::move(socket), host, port); };
  } else {
    accepted = [this](net::TcpStream socket) { socks_.Add(std::move(socket)); };
  }
  listeners_.push_back(std::make_unique<PortListener>(std::move(*listener), loop_, accepted));
  return {};
}

std::pair<std::unique_ptr<Forwards>, size_t> SetUpForwards(
    ssh::Client& client, ssh::EventLoop& loop,
    const std::vector<model::Forward>& forwards, int out, int err) {
  auto set = std::make_unique<Forwards>(client, loop);
  size_t working = 0;
  for (const model::Forward& forward : forwards) {
    // Entries come from a file anyone may have edited.
    const std::string text = VisibleText(ForwardText(forward));
    if (auto added = set->Add(forward); !added) {
      console::PrintTo(err, text + " 失败: " + VisibleText(added.error().Text()) + "\n");
    } else {
      console::PrintTo(out, text + "\n");
      ++working;
    }
  }
  return {std::move(set), working};
}

}  // namespace vesk::tunnel
