#pragma once

#include <memory>
#include <vector>

#include "model/forward.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"
#include "tunnel/forwarded_connections.hpp"
#include "tunnel/port_listener.hpp"
#include "tunnel/socks_clients.hpp"

namespace vesk::tunnel {

// The forwards of one SSH connection, in its loop, for as long as the object lives: when it
// goes, every listener closes at once.
class Forwards {
 public:
  Forwards(ssh::Client& client, ssh::EventLoop& loop);
  Forwards(const Forwards&) = delete;
  Forwards& operator=(const Forwards&) = delete;
  ~Forwards();

  // Sets up one forward, or tells why it cannot be.
  Result<void> Add(const model::Forward& forward);
  // Forwarded connections in progress.
  size_t Connections() const { return connections_.Count(); }

 private:
  ssh::Client& client_;
  ssh::EventLoop& loop_;
  ForwardedConnections connections_;
  SocksClients socks_;
  std::vector<std::unique_ptr<PortListener>> listeners_;
};

// Sets up each forward on `client` and prints one line for each: what listens where on `out`,
// or on `err` why it could not be set up. Returns the forwards that work, and how many do.
std::pair<std::unique_ptr<Forwards>, size_t> SetUpForwards(
    ssh::Client& client, ssh::EventLoop& loop,
    const std::vector<model::Forward>& forwards, int out, int err);

}  // namespace vesk::tunnel
