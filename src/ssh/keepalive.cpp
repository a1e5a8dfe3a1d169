#include "ssh/keepalive.hpp"

#include <libssh/server.h>  // ssh_send_keepalive is declared here but serves a client as well

#include "net/tcp_dial.hpp"

namespace vesk::ssh {

Keepalive::Keepalive(Client& connection, std::chrono::milliseconds interval, const Clock& clock)
    : connection_(connection), interval_(interval), clock_(clock) {
  ssh_set_counters(connection_.Session(), nullptr, &received_);
}

Keepalive::~Keepalive() {
  ssh_set_counters(connection_.Session(), nullptr, nullptr);
}

bool Keepalive::Tick() {
  if (server_silent_) return false;
  ssh_session session = connection_.Session();
  const bool waiting = sent_;
  // libssh keeps one global request at a time. While one waits, ssh_send_keepalive only looks
  // for its answer; once answered, the next call takes the answer and the one after that
  // sends anew. So after the first tick, two calls send exactly when no request is waiting.
  if (sent_) ssh_send_keepalive(session);
  ssh_send_keepalive(session);
  sent_ = true;
  // The outcome is hidden; a failed send shows in the connection's state.
  if ((ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0 ||
      ssh_is_connected(session) == 0) {
    ShutDown();
    return false;
  }
  // The reply to a request, or anything else the server sent, since the last tick.
  const bool heard = received_.in_packets != packets_seen_;
  packets_seen_ = received_.in_packets;
  const Clock::TimePoint now = clock_.Now();
  if (heard || !waiting) {
    silent_since_ = now;
  } else if (now - silent_since_ + interval_ / 2 >= SilenceLimit()) {  // ticks may come late
    server_silent_ = true;
    ShutDown();
    return false;
  }
  return true;
}

void Keepalive::ShutDown() {
  // Shut the socket down rather than disconnect: ssh_disconnect would free the session's
  // channel under the bridge. The bridge sees the end; the attempt closes the rest.
  const socket_t fd = ssh_get_fd(connection_.Session());
  if (fd != SSH_INVALID_SOCKET) net::ShutdownSocket(fd);
}

}  // namespace vesk::ssh
