#include "tunnel/forwarded_connections.hpp"

namespace vesk::tunnel {
namespace {

// A short answer to a fresh socket: its buffer takes it whole, or the client is gone.
bool Tell(net::TcpStream& socket, const std::string& answer) {
  if (answer.empty()) return true;
  auto n = socket.Write(answer.data(), answer.size());
  return n && n->value_or(0) == answer.size();
}

}  // namespace

ForwardedConnections::Relayed::Relayed(std::shared_ptr<void> companion, ssh::Channel channel,
                                       socket_t socket)
    : companion(std::move(companion)), channel(std::move(channel)), socket(socket) {}

ForwardedConnections::Relayed::~Relayed() {
  if (!relay) CloseRelaySocket(socket);
}

ForwardedConnections::ForwardedConnections(ssh::Client& client, ssh::EventLoop& loop)
    : client_(client), loop_(loop) {
  loop_.WatchTurns(this, [this] { Turn(); });
}

ForwardedConnections::~ForwardedConnections() {
  loop_.UnwatchTurns(this);
}

void ForwardedConnections::Connect(net::TcpStream socket, std::string host, uint16_t port,
                                   Answers answers) {
  opening_.push_back({std::move(socket), std::move(host), port, std::move(answers), {}});
}

void ForwardedConnections::Join(ssh::Channel channel, socket_t socket,
                                std::shared_ptr<void> companion) {
  relays_.emplace_back(std::move(companion), std::move(channel), socket);
}

void ForwardedConnections::Turn() {
  // Opening a channel may poll again, and a poll may accept more connections: the list only
  // grows meanwhile, at its end.
  for (auto it = opening_.begin(); it != opening_.end();) {
    it = Advance(*it) ? opening_.erase(it) : std::next(it);
  }
  // A channel's answer may come inside any call of the turn, with nothing left to wake the loop.
  if (!opening_.empty()) loop_.WakeSoon();
  for (Relayed& joined : relays_) {
    if (joined.relay) continue;
    joined.relay = std::make_unique<Relay>(joined.channel, joined.socket, loop_);
    loop_.WakeSoon();
  }
  std::erase_if(relays_, [](const Relayed& r) { return r.relay && r.relay->Done(); });
}

bool ForwardedConnections::Advance(Opening& opening) {
  if (!opening.channel) {
    auto channel = client_.NewChannel();
    if (!channel) {
      Tell(opening.socket, opening.answers.failed);
      return true;
    }
    opening.channel.emplace(std::move(*channel));
  }
  auto open = opening.channel->OpenForward(opening.host, opening.port);
  if (open && !*open) return false;
  if (!open || !Tell(opening.socket, opening.answers.granted)) {
    Tell(opening.socket, opening.answers.failed);
    return true;
  }
  Relayed& relayed = relays_.emplace_back(nullptr, std::move(*opening.channel),
                                          static_cast<socket_t>(opening.socket.Release()));
  relayed.relay = std::make_unique<Relay>(relayed.channel, relayed.socket, loop_,
                                          std::move(opening.answers.early));
  // Its first turn may come only after the next wait.
  loop_.WakeSoon();
  return true;
}

}  // namespace vesk::tunnel
