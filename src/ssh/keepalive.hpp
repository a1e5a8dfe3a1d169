#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>

#include "ssh/client.hpp"

namespace vesk::ssh {

inline constexpr std::chrono::seconds kKeepaliveInterval{30};

// The keepalive of one client connection: at each tick a "keepalive@openssh.com" global
// request with want-reply, any answer being fine. While a request waits for its answer no other
// is sent, and the tick does not wait: the session goes on meanwhile. When a request waits at a
// tick and nothing at all has been heard from the server for kSilentTicks intervals, it counts
// as failed, as does a transport that has failed: the connection is then shut down, which ends
// the session in progress without an exit status. (The bridge leaves the connection unread for
// a second at most while the console is behind; the limit is far longer.)
class Keepalive {
 public:
  static constexpr int kSilentTicks = 3;
  // How often Listen should run: the precision of the silence measured.
  static constexpr std::chrono::seconds kListenInterval{1};

  // `interval` is the timer's; it only sets how long the server may stay silent.
  Keepalive(Client& connection, std::chrono::milliseconds interval);
  Keepalive(const Keepalive&) = delete;
  Keepalive& operator=(const Keepalive&) = delete;
  ~Keepalive();

  // One tick of the periodic timer; the session must be in non-blocking mode. False once the
  // connection is given up.
  bool Tick();
  // Notes whether the server has been heard since the last call.
  void Listen();

  // True once the connection was given up because the server stopped answering.
  bool ServerSilent() const { return server_silent_; }
  // How long the server had been silent when it was given up.
  std::chrono::steady_clock::duration SilentFor() const { return silent_for_; }

 private:
  void ShutDown();

  Client& connection_;
  std::chrono::milliseconds interval_;
  // libssh counts the packets the server sends; any of them shows it is alive.
  ssh_counter_struct received_{};
  uint64_t packets_seen_ = 0;
  std::chrono::steady_clock::time_point last_heard_ = std::chrono::steady_clock::now();
  bool sent_ = false;
  bool server_silent_ = false;
  std::chrono::steady_clock::duration silent_for_{};
};

}  // namespace vesk::ssh
