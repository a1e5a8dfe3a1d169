#include "tunnel/forwarded_connections.hpp"

namespace vesk::tunnel {
namespace {

// What the server is told a forwarded connection comes from: only that it is local.
constexpr const char* kOrigin = "127.0.0.1";

// A short answer to a fresh socket: its buffer takes it whole, or the client is gone.
bool Tell(net::TcpStream& socket, const std::string& answer) {
  if (answer.empty()) return true;
  auto n = socket.Write(answer.data(), answer.size());
  return n && n->value_or(0) == answer.size();
}

}  // namespace

ForwardedConnections::ForwardedConnections(ssh::Client& client, ssh::EventLoop& loop)
    : client_(client), loop_(loop) {
  loop_.EveryPoll(this, [this] { return Turn(); });
}

ForwardedConnections::~ForwardedConnections() {
  loop_.StopEveryPoll(this);
}

void ForwardedConnections::Connect(net::TcpStream socket, std::string host, uint16_t port,
                                   Answers answers) {
  opening_.push_back({std::move(socket), std::move(host), port, std::move(answers), {}});
}

bool ForwardedConnections::Turn() {
  // Opening a channel may poll again, and a poll may accept more connections: the list only
  // grows meanwhile, at its end.
  for (auto it = opening_.begin(); it != opening_.end();) {
    it = Advance(*it) ? opening_.erase(it) : std::next(it);
  }
  bool waiting = !opening_.empty();
  for (auto it = relays_.begin(); it != relays_.end();) {
    (*it)->Turn();
    if ((*it)->Finished()) {
      it = relays_.erase(it);
    } else {
      waiting = (*it)->WaitsOnChannel() || waiting;
      ++it;
    }
  }
  return waiting;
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
  auto open = opening.channel->OpenDirectTcpip(opening.host, opening.port, kOrigin, 0);
  if (open && !*open) return false;
  if (!open || !Tell(opening.socket, opening.answers.granted)) {
    Tell(opening.socket, opening.answers.failed);
    return true;
  }
  relays_.push_back(std::make_unique<ChannelRelay>(std::move(*opening.channel),
                                                   std::move(opening.socket), loop_,
                                                   std::move(opening.answers.early)));
  return true;
}

}  // namespace vesk::tunnel
