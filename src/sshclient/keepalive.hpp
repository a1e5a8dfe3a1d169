#pragma once

#include <chrono>

#include "sshclient/client.hpp"

namespace vesk::sshclient {

inline constexpr std::chrono::seconds kKeepaliveInterval{30};

// The keepalive of one client connection: at each tick a "keepalive@openssh.com" global
// request with want-reply, any answer being fine. While a request waits for its answer no other
// is sent, and the tick does not wait: the session goes on meanwhile. When the transport has
// failed, the connection is shut down, which ends the session in progress without an exit
// status.
class Keepalive {
 public:
  explicit Keepalive(Client& connection) : connection_(connection) {}

  // One tick of the periodic timer; the session must be in non-blocking mode.
  void Tick();

 private:
  Client& connection_;
  bool sent_ = false;
};

}  // namespace vesk::sshclient
