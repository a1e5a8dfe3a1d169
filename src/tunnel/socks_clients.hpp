#pragma once

#include <list>

#include "net/tcp_stream.hpp"
#include "ssh/event_loop.hpp"
#include "tunnel/forwarded_connections.hpp"
#include "tunnel/socks_handshake.hpp"

namespace vesk::tunnel {

// SOCKS clients until they have said where to: then their connection goes on through
// `connections`, or, refused, is answered and closed.
class SocksClients {
 public:
  SocksClients(ssh::EventLoop& loop, ForwardedConnections& connections)
      : loop_(loop), connections_(connections) {}
  SocksClients(const SocksClients&) = delete;
  SocksClients& operator=(const SocksClients&) = delete;
  ~SocksClients();

  void Add(net::TcpStream socket);

 private:
  struct Client {
    net::TcpStream socket;
    SocksHandshake handshake;
  };
  using Clients = std::list<Client>;

  void Read(Clients::iterator client);

  ssh::EventLoop& loop_;
  ForwardedConnections& connections_;
  Clients clients_;
};

}  // namespace vesk::tunnel
