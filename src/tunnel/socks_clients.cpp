#include "tunnel/socks_clients.hpp"

namespace vesk::tunnel {
namespace {

// More than any request; what follows one waits in the socket until the channel is open.
constexpr size_t kReadSize = 1024;

}  // namespace

SocksClients::~SocksClients() {
  for (const Client& client : clients_) loop_.Unwatch(client.socket.Handle());
}

void SocksClients::Add(net::TcpStream socket) {
  clients_.push_back({std::move(socket), {}});
  const auto client = std::prev(clients_.end());
  loop_.Watch(client->socket.Handle(), false, [this, client] { Read(client); });
}

void SocksClients::Read(Clients::iterator client) {
  char buf[kReadSize];
  auto n = client->socket.Read(buf, sizeof buf);
  if (n && !*n) return;
  const bool ended = !n || **n == 0;
  if (!ended) client->handshake.Feed(std::string_view(buf, **n));
  SocksHandshake& hs = client->handshake;
  const std::string answer = hs.TakeOutput();
  // Answers are a few bytes to a fresh socket: its buffer takes them, or the client is gone.
  bool told = answer.empty();
  if (!told) {
    auto written = client->socket.Write(answer.data(), answer.size());
    told = written && written->value_or(0) == answer.size();
  }
  const SocksHandshake::Stage stage = hs.CurrentStage();
  if (!ended && told && stage == SocksHandshake::Stage::kReading) return;
  loop_.Unwatch(client->socket.Handle());
  if (!ended && told && stage == SocksHandshake::Stage::kConnect) {
    connections_.Connect(std::move(client->socket), hs.Target().host, hs.Target().port,
                         {hs.Granted(), hs.Failed(), hs.TakeEarlyData()});
  }
  clients_.erase(client);
}

}  // namespace vesk::tunnel
