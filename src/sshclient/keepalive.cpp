#include "sshclient/keepalive.hpp"

#include <libssh/server.h>  // ssh_send_keepalive is declared here but serves a client as well

#include "sshclient/tcp_dial.hpp"

namespace vesk::sshclient {

void Keepalive::Tick() {
  ssh_session session = connection_.Session();
  // libssh keeps one global request at a time. While one waits, ssh_send_keepalive only looks
  // for its answer; once answered, the next call takes the answer and the one after that
  // sends anew. So after the first tick, two calls send exactly when no request is waiting.
  if (sent_) ssh_send_keepalive(session);
  ssh_send_keepalive(session);
  sent_ = true;
  // The outcome is hidden; a failed send shows in the connection's state.
  if ((ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0 ||
      ssh_is_connected(session) == 0) {
    // Shut the socket down rather than disconnect: ssh_disconnect would free the session's
    // channel under the bridge. The bridge sees the end; the attempt closes the rest.
    const socket_t fd = ssh_get_fd(session);
    if (fd != SSH_INVALID_SOCKET) ShutdownSocket(fd);
  }
}

}  // namespace vesk::sshclient
