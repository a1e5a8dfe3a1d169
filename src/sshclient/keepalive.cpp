#include "sshclient/keepalive.hpp"

#include <libssh/server.h>  // ssh_send_keepalive lives here, but serves a client as well
#include <sys/socket.h>

namespace vesk::sshclient {

void Keepalive::Tick() {
  // libssh keeps one global request at a time: while it waits, ssh_send_keepalive only looks
  // for the answer; once answered, the first call collects the answer and the second sends a
  // new request. So two calls send exactly when no request is waiting.
  ssh_send_keepalive(connection_);
  ssh_send_keepalive(connection_);
  // The outcome is hidden; a failed send shows in the connection's state.
  if ((ssh_get_status(connection_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0 ||
      ssh_is_connected(connection_) == 0) {
    // Shut the socket down rather than disconnect: ssh_disconnect would free the session's
    // channel under the bridge. The bridge sees the end and the attempt closes the rest.
    const socket_t fd = ssh_get_fd(connection_);
    if (fd != SSH_INVALID_SOCKET) shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace vesk::sshclient
