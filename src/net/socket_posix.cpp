#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_text.hpp"
#include "net/socket_system.hpp"

namespace vesk::net {
namespace {

bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK;
}

// Forwarded bytes are somebody's keystrokes as often as a bulk copy.
void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

void CloseSocketHandle(WaitHandle handle) {
  close(static_cast<int>(handle));
}

IoResult Receive(WaitHandle handle, char* into, size_t room) {
  for (;;) {
    const ssize_t n = recv(static_cast<int>(handle), into, room, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return std::nullopt;
    return Fail(SystemErrorText(errno));
  }
}

IoResult Send(WaitHandle handle, const char* data, size_t len) {
  for (;;) {
    // A peer gone away is an error to report, not a signal that ends the program.
    const ssize_t n = send(static_cast<int>(handle), data, len, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) return std::nullopt;
    return Fail(SystemErrorText(errno));
  }
}

Result<std::optional<WaitHandle>> ListenOn(const net::TcpAddress& address) {
  const int fd =
      socket(address.family, address.socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.protocol);
  if (fd < 0) {
    if (errno == EAFNOSUPPORT) return std::optional<WaitHandle>();
    return Fail(SystemErrorText(errno));
  }
  const int on = 1;
  // A port whose last connections still linger in TIME_WAIT can be listened on again at once;
  // Linux still refuses a second listener.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // "::" means IPv6 alone here: IPv4 has a socket of its own.
  if (address.family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(fd, reinterpret_cast<const sockaddr*>(address.address.data()),
           static_cast<socklen_t>(address.address.size())) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    close(fd);
    if (err == EADDRNOTAVAIL && address.family == AF_INET6) return std::optional<WaitHandle>();
    return Fail(SystemErrorText(err));
  }
  return std::optional<WaitHandle>(fd);
}

uint16_t LocalPort(WaitHandle handle) {
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    return 0;
  }
  // The port sits at the same place in both families' addresses.
  return ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
}

Result<std::optional<WaitHandle>> AcceptOn(WaitHandle listener) {
  for (;;) {
    const int fd = accept4(static_cast<int>(listener), nullptr, nullptr,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      NoDelay(fd);
      return std::optional<WaitHandle>(fd);
    }
    if (errno == EINTR) continue;
    // A client that gave up before it was taken is no failure of the listener.
    if (WouldBlock(errno) || errno == ECONNABORTED) return std::optional<WaitHandle>();
    return Fail(SystemErrorText(errno));
  }
}

}  // namespace vesk::net
