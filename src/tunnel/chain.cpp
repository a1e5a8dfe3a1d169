#include "tunnel/chain.hpp"

#include <chrono>

#include "agent/transport.hpp"
#include "base/visible_text.hpp"
#include "ssh/hostkey.hpp"
#include "tunnel/hop_prompter.hpp"
#include "tunnel/socket_io.hpp"

namespace vesk::tunnel {
namespace {

using std::chrono::steady_clock;

// As long as dialling a host directly may take.
constexpr auto kOpenLimit = std::chrono::seconds(15);
// How long the target's last words may take to pass the hops when the chain closes.
constexpr auto kDrainLimit = std::chrono::milliseconds(250);
constexpr int kPollSlice = 100;

}  // namespace

std::string HopLabel(const model::Connection& conn) {
  // A hand-edited settings file may put anything into a name or a host.
  return VisibleText(conn.Name) + " (" + VisibleText(conn.Address()) + ")";
}

Result<std::unique_ptr<Chain>> Chain::Connect(const std::vector<model::Connection>& hops,
                                              const model::Connection& target,
                                              const ChainLogin& login, ssh::EventLoop& loop) {
  std::unique_ptr<Chain> chain(new Chain(loop));
  for (size_t i = 0; i <= hops.size(); ++i) {
    const bool is_target = i == hops.size();
    const model::Connection& conn = is_target ? target : hops[i];
    HopPrompter prompter(login.prompter, std::string(is_target ? "" : "跳板机 ") +
                                             VisibleText(conn.Name) + " " +
                                             VisibleText(conn.Address()));
    Result<std::unique_ptr<ssh::Client>> client = Fail("");
    if (i == 0) {
      client = ssh::Dial(prompter, login.known_hosts_path, login.secrets, conn);
    } else {
      auto socket = chain->OpenWayTo(conn);
      if (!socket) return Fail(socket.error());
      client = ssh::DialOver(*socket, loop, prompter, login.known_hosts_path, login.secrets, conn);
    }
    if (!client) {
      if (is_target) return Fail(client.error());
      return Fail(Error::Wrap(client.error(), "跳板机 %s: %w", HopLabel(conn)));
    }
    if (is_target) {
      // Left blocking: the session's requests wait for their answers as a direct connection's
      // do, the loop running meanwhile; the session's pump then takes it over.
      chain->target_ = std::move(*client);
    } else {
      loop.AddConnection((*client)->Session());
      chain->hops_.push_back(Hop{conn, std::move(*client), nullptr, nullptr});
    }
  }
  return chain;
}

Result<net::TcpSocket> Chain::OpenWayTo(const model::Connection& next) {
  Hop& last = hops_.back();
  const std::string where =
      VisibleText(ssh::HostPort{next.Host, static_cast<int>(next.Port)}.Address());
  const auto refused = [&](const Error& why) {
    return Fail(Error::Wrap(why, "跳板机 %s 无法打开到 %s 的通道: %w", HopLabel(last.conn), where));
  };
  auto channel = last.client->NewChannel();
  if (!channel) return refused(channel.error());
  const auto deadline = steady_clock::now() + kOpenLimit;
  for (;;) {
    auto opened = channel->OpenForward(next.Host, static_cast<int>(next.Port));
    if (!opened) return refused(opened.error());
    if (*opened) break;
    if (steady_clock::now() >= deadline) {
      return refused(Error(Format("%d 秒内没有回应", kOpenLimit.count())));
    }
    loop_.Poll(kPollSlice);
  }
  last.channel = std::make_unique<ssh::Channel>(std::move(*channel));
  auto pair = NewRelayedPair(&agent::AgentSocketPair::ours);
  if (!pair) return refused(pair.error());
  last.relay = std::make_unique<Relay>(*last.channel, pair->ours, loop_);
  return net::AdoptSocket(pair->library);
}

void Chain::CloseTarget() {
  if (!target_) return;
  loop_.RemoveConnection(target_->Session());
  target_->Close();
  target_.reset();
}

Chain::~Chain() {
  CloseTarget();
  for (auto hop = hops_.rbegin(); hop != hops_.rend(); ++hop) {
    // What the connection inside said last (its disconnect) reaches the hop's far end first.
    const auto until = steady_clock::now() + kDrainLimit;
    while (hop->relay && !hop->relay->Done() && steady_clock::now() < until) {
      loop_.Poll(static_cast<int>(kDrainLimit.count()) / 5);
    }
    hop->relay.reset();
    hop->channel.reset();
    loop_.RemoveConnection(hop->client->Session());
    hop->client.reset();
  }
}

}  // namespace vesk::tunnel
