#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/system_text.hpp"
#include "net/tcp_dial_system.hpp"

namespace vesk::net {

Result<void> StartNetwork() {
  return {};
}

Resolved LookUp(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  Resolved resolved;
  resolved.code = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  resolved.system_code = errno;
  if (resolved.code != 0) return resolved;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    resolved.addresses.push_back({ai->ai_family, ai->ai_socktype, ai->ai_protocol,
                                  std::string(reinterpret_cast<const char*>(ai->ai_addr),
                                              ai->ai_addrlen)});
  }
  freeaddrinfo(list);
  return resolved;
}

Result<socket_t> ConnectOne(const TcpAddress& address, DialClock::time_point deadline) {
  const int fd =
      socket(address.family, address.socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.protocol);
  if (fd < 0) return Fail(Error::FromErrno(errno, "创建套接字"));
  int err = 0;
  if (connect(fd, reinterpret_cast<const sockaddr*>(address.address.data()),
              static_cast<socklen_t>(address.address.size())) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - DialClock::now());
        const int n = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          close(fd);
          return Fail("连接超时");
        }
        break;
      }
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
  }
  if (err != 0) {
    close(fd);
    return Fail(SystemErrorText(err));
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void PrepareSocket(socket_t fd, std::chrono::seconds keep_idle) {
  const int on = 1;
  const int idle = static_cast<int>(keep_idle.count());
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  // Keystrokes of an interactive session must not wait for more data to fill a segment.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The socket's inode: unique among open sockets, unlike the descriptor number.
uint64_t SocketIdentity(socket_t fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

void CloseSocket(const TcpSocket& socket) {
  if (socket.fd >= 0 && SocketIdentity(socket.fd) == socket.identity) close(socket.fd);
}

void ShutdownSocket(socket_t fd) {
  shutdown(fd, SHUT_RDWR);
}

}  // namespace vesk::net
