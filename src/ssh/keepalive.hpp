#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>

#include "base/clock.hpp"
#include "ssh/client.hpp"

namespace vesk::ssh {

inline constexpr std::chrono::seconds kKeepaliveInterval{30};

// The keepalive of one client connection: at each tick a "keepalive@openssh.com" global
// request with want-reply, any answer being fine. While a request waits for its answer no other
// is sent, and the tick does not wait: the session goes on meanwhile. A request that stays
// unanswered for kSilentTicks intervals by `clock`, with nothing else heard from the server
// either, counts as failed, as does a transport that has failed: the connection is then shut down,
// which ends the session in progress without an exit status. (The bridge leaves the connection
// unread for a second at most while the console is behind; the limit is far longer.)
class Keepalive {
 public:
  static constexpr int kSilentTicks = 3;

  // `interval` is the timer's; it only sets how long the server may stay silent.
  Keepalive(Client& connection, std::chrono::milliseconds interval, const Clock& clock);
  Keepalive(const Keepalive&) = delete;
  Keepalive& operator=(const Keepalive&) = delete;
  ~Keepalive();

  // One tick of the periodic timer; the session must be in non-blocking mode. False once the
  // connection is given up.
  bool Tick();

  // True once the connection was given up because the server stopped answering.
  bool ServerSilent() const { return server_silent_; }
  // How long an unanswered request is waited for.
  std::chrono::milliseconds SilenceLimit() const { return interval_ * kSilentTicks; }

 private:
  void ShutDown();

  Client& connection_;
  std::chrono::milliseconds interval_;
  const Clock& clock_;
  // libssh counts the packets the server sends; any of them shows it is alive.
  ssh_counter_struct received_{};
  uint64_t packets_seen_ = 0;
  Clock::TimePoint silent_since_{};  // a request went out, and nothing was heard back since
  bool sent_ = false;
  bool server_silent_ = false;
};

}  // namespace vesk::ssh
