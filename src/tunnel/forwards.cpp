#include "tunnel/forwards.hpp"

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <algorithm>

#include "base/visible_text.hpp"
#include "console/print.hpp"
#include "net/tcp_dial.hpp"
#include "ssh/server_requests.hpp"
#include "ssh/userauth.hpp"
#include "tunnel/agent_channel.hpp"
#include "tunnel/forward_text.hpp"
#include "tunnel/socket_io.hpp"

namespace vesk::tunnel {
namespace {

constexpr const char* kForwardedType = "forwarded-tcpip";
constexpr const char* kAgentType = "auth-agent@openssh.com";

// What the server is asked to listen on, as OpenSSH's client asks: no bind address is the
// server's loopback, "*" every address.
std::string RemoteBindAddress(const std::string& bind) {
  if (bind.empty()) return "localhost";
  if (bind == "*") return "";
  return bind;
}

}  // namespace

Forwards::Forwards(ssh::Client& client, ssh::EventLoop& loop,
                   std::shared_ptr<agent::AgentLogin> agent)
    : client_(client),
      loop_(loop),
      agent_(std::move(agent)),
      connections_(client, loop),
      socks_(loop, connections_),
      dials_(loop, [this](TargetDials::Id id, Result<net::TcpSocket> target) {
        Dialed(id, std::move(target));
      }) {
  client_.Requests().OnChannelOpen(kForwardedType,
                                   [this](ssh_message open) { return TakeForwarded(open); });
  if (agent_) {
    client_.Requests().OnChannelOpen(kAgentType, [this](ssh_message open) { return TakeAgent(open); });
  }
}

// The listeners first, so that no connection comes in while the rest goes.
Forwards::~Forwards() {
  client_.Requests().ForgetChannelOpen(kForwardedType);
  client_.Requests().ForgetChannelOpen(kAgentType);
  listeners_.clear();
}

Result<model::Forward> Forwards::Add(const model::Forward& forward) {
  const auto host_port = static_cast<uint16_t>(forward.host_port);
  if (forward.kind == model::Forward::Kind::kRemote) {
    const std::string address = RemoteBindAddress(forward.bind_host);
    auto bound = client_.ListenForward(address, static_cast<uint16_t>(forward.bind_port));
    if (!bound) return Fail(bound.error());
    remotes_.push_back({address, *bound, forward.host, host_port});
    model::Forward confirmed = forward;
    confirmed.bind_port = *bound;
    return confirmed;
  }
  auto listener = net::TcpListener::Listen(forward.bind_host,
                                           static_cast<uint16_t>(forward.bind_port));
  if (!listener) return Fail(listener.error());
  PortListener::Accepted accepted;
  if (forward.kind == model::Forward::Kind::kLocal) {
    accepted = [this, host = forward.host, host_port](net::TcpStream socket) {
      connections_.Connect(std::move(socket), host, host_port);
    };
  } else {
    accepted = [this](net::TcpStream socket) { socks_.Add(std::move(socket)); };
  }
  listeners_.push_back(std::make_unique<PortListener>(std::move(*listener), loop_, accepted));
  return forward;
}

bool Forwards::TakeForwarded(ssh_message open) {
  const char* address = ssh_message_channel_request_open_destination(open);
  const int port = ssh_message_channel_request_open_destination_port(open);
  const auto asked = std::ranges::find_if(remotes_, [&](const Remote& remote) {
    return address != nullptr && remote.address == address && remote.port == port;
  });
  if (asked == remotes_.end()) return false;
  // libssh wants the answer now and the dial must not hold up the loop, so the channel is
  // taken before its target answers; one that does not gets the channel closed.
  const auto dial = dials_.Start(asked->host, asked->host_port);
  if (!dial) return false;
  ssh_channel channel = ssh_message_channel_request_open_reply_accept(open);
  if (channel != nullptr) dialing_.emplace(*dial, client_.AdoptChannel(channel));
  return true;
}

void Forwards::Dialed(TargetDials::Id id, Result<net::TcpSocket> target) {
  auto waiting = dialing_.extract(id);
  if (target && !waiting.empty() && PrepareRelaySocket(target->fd)) {
    connections_.Join(std::move(waiting.mapped()), target->fd);
    return;
  }
  if (target) net::CloseSocket(*target);
}

bool Forwards::TakeAgent(ssh_message open) {
  ssh_channel channel = ssh_message_channel_request_open_reply_accept(open);
  if (channel == nullptr) return true;
  // A channel that cannot be served closes at once, which its client reads as no agent.
  (void)ServeAgentChannel(connections_, client_.AdoptChannel(channel), agent_,
                          ssh::AuthLimits{}.agent_sign);
  return true;
}

std::pair<std::unique_ptr<Forwards>, size_t> SetUpForwards(
    ssh::Client& client, ssh::EventLoop& loop, const std::vector<model::Forward>& forwards,
    std::shared_ptr<agent::AgentLogin> agent, int out, int err) {
  auto set = std::make_unique<Forwards>(client, loop, std::move(agent));
  size_t working = 0;
  for (const model::Forward& forward : forwards) {
    // Entries come from a file anyone may have edited.
    if (auto added = set->Add(forward); !added) {
      console::PrintTo(err, VisibleText(ForwardText(forward)) + " 失败: " +
                                VisibleText(added.error().Text()) + "\n");
    } else {
      console::PrintTo(out, VisibleText(ForwardText(*added)) + "\n");
      ++working;
    }
  }
  return {std::move(set), working};
}

}  // namespace vesk::tunnel
