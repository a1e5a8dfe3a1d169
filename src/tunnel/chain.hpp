#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "console/prompter.hpp"
#include "model/connection.hpp"
#include "secrets/backend.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"
#include "tunnel/relay.hpp"

namespace vesk::tunnel {

// What every connection of a chain logs in with.
struct ChainLogin {
  console::Prompter& prompter;
  secrets::Backend* secrets = nullptr;
  std::string known_hosts_path;
};

// "bastion (ops@203.0.113.7:22)", as progress lines and errors name a connection.
std::string HopLabel(const model::Connection& conn);

// The connections one attempt reaches its target through. The first hop is dialled directly;
// every later connection, the target last, runs over a "direct-tcpip" channel of the one
// before, through a socket pair whose other end a Relay copies in `loop`. Each is logged in
// exactly as its saved connection would be on its own (its kind, stored secrets, questions and
// host key under its own host and port), with every question naming it. All stay in the loop.
class Chain {
 public:
  // One hop on the way and the channel it carries the next connection on.
  struct Hop {
    model::Connection conn;
    std::unique_ptr<ssh::Client> client;
    std::unique_ptr<ssh::Channel> channel;  // where the relay finds it, however hops move
    std::unique_ptr<Relay> relay;
  };

  // Fails with the first failure, naming the hop it happened at; what was opened is closed.
  static Result<std::unique_ptr<Chain>> Connect(const std::vector<model::Connection>& hops,
                                                const model::Connection& target,
                                                const ChainLogin& login, ssh::EventLoop& loop);
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  // Inside out: the target, then each hop's channel and connection.
  ~Chain();

  ssh::Client& Target() { return *target_; }
  const std::vector<Hop>& Hops() const { return hops_; }

 private:
  explicit Chain(ssh::EventLoop& loop) : loop_(loop) {}
  // Opens the channel from the last hop to `next` and starts relaying it; the socket the next
  // connection runs on.
  Result<net::TcpSocket> OpenWayTo(const model::Connection& next);
  void CloseTarget();

  ssh::EventLoop& loop_;
  std::vector<Hop> hops_;
  std::unique_ptr<ssh::Client> target_;
};

}  // namespace vesk::tunnel
