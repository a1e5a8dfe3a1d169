#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agent/keys.hpp"
#include "model/forward.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"
#include "tunnel/forwarded_connections.hpp"
#include "tunnel/port_listener.hpp"
#include "tunnel/socks_clients.hpp"
#include "tunnel/target_dials.hpp"

struct ssh_message_struct;

namespace vesk::tunnel {

// The forwards of one SSH connection, in its loop, for as long as the object lives: when it
// goes, every listener closes at once. Of the channels the server opens, it takes only those
// of a remote forward it asked for and, when the user allowed it, the agent's.
class Forwards {
 public:
  // With `agent`, the server's agent channels are served with that login's keys only.
  Forwards(ssh::Client& client, ssh::EventLoop& loop,
           std::shared_ptr<agent::AgentLogin> agent = nullptr);
  Forwards(const Forwards&) = delete;
  Forwards& operator=(const Forwards&) = delete;
  ~Forwards();

  // Sets up one forward, or tells why it cannot be; a remote one comes back with the port the
  // server listens on (its own choice for port 0).
  Result<model::Forward> Add(const model::Forward& forward);
  // Forwarded connections in progress.
  size_t Connections() const { return connections_.Count(); }

 private:
  // A remote forward as the server confirmed it, and where its connections go.
  struct Remote {
    std::string address;
    uint16_t port;
    std::string host;
    uint16_t host_port;
  };

  bool TakeForwarded(ssh_message_struct* open);
  bool TakeAgent(ssh_message_struct* open);
  void Dialed(TargetDials::Id id, Result<net::TcpSocket> target);

  ssh::Client& client_;
  ssh::EventLoop& loop_;
  std::shared_ptr<agent::AgentLogin> agent_;
  ForwardedConnections connections_;
  SocksClients socks_;
  std::vector<std::unique_ptr<PortListener>> listeners_;
  std::vector<Remote> remotes_;
  // Channels the server opened whose target is still being dialed.
  std::map<TargetDials::Id, ssh::Channel> dialing_;
  TargetDials dials_;
};

// Sets up each forward on `client` and prints one line for each: what listens where on `out`,
// or on `err` why it could not be set up. Returns the forwards that work, and how many do.
std::pair<std::unique_ptr<Forwards>, size_t> SetUpForwards(
    ssh::Client& client, ssh::EventLoop& loop, const std::vector<model::Forward>& forwards,
    std::shared_ptr<agent::AgentLogin> agent, int out, int err);

}  // namespace vesk::tunnel
