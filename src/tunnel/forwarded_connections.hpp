#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "net/tcp_stream.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"
#include "tunnel/relay.hpp"

namespace vesk::tunnel {

// Local connections on their way through the SSH connection: each gets a "direct-tcpip"
// channel to its target and, once that is open, a relay. A target the server cannot reach
// closes that one connection. Channels the server opened join them with their socket.
class ForwardedConnections {
 public:
  // What a client is told once its channel has opened or not (a SOCKS answer; nothing for a
  // plain forward), and the bytes it sent ahead of that.
  struct Answers {
    std::string granted;
    std::string failed;
    std::string early;
  };

  ForwardedConnections(ssh::Client& client, ssh::EventLoop& loop);
  ForwardedConnections(const ForwardedConnections&) = delete;
  ForwardedConnections& operator=(const ForwardedConnections&) = delete;
  ~ForwardedConnections();

  // The channel is asked for after the loop's current poll.
  void Connect(net::TcpStream socket, std::string host, uint16_t port, Answers answers = {});
  // Relays `channel` and `socket` (which it closes) from the loop's next turn on; `companion`
  // goes after both (whoever serves the socket's other end).
  void Join(ssh::Channel channel, socket_t socket, std::shared_ptr<void> companion = {});
  // Connections whose channel is open or opening.
  size_t Count() const { return opening_.size() + relays_.size(); }

 private:
  struct Opening {
    net::TcpStream socket;
    std::string host;
    uint16_t port;
    Answers answers;
    std::optional<ssh::Channel> channel;
  };
  // The relay listens to the channel beside it, which goes after it; until the relay starts,
  // the socket is the entry's to close.
  struct Relayed {
    Relayed(std::shared_ptr<void> companion, ssh::Channel channel, socket_t socket);
    Relayed(const Relayed&) = delete;
    Relayed& operator=(const Relayed&) = delete;
    ~Relayed();

    std::shared_ptr<void> companion;
    ssh::Channel channel;
    socket_t socket;
    std::unique_ptr<Relay> relay;
  };

  void Turn();
  // True when the opening is decided, one way or the other.
  bool Advance(Opening& opening);

  ssh::Client& client_;
  ssh::EventLoop& loop_;
  std::list<Opening> opening_;
  std::list<Relayed> relays_;
};

}  // namespace vesk::tunnel
