/*
 * Opens TCP connections under one deadline that covers name resolution and the connection attempts
 * together. DialTcp resolves on a helper thread, tries the addresses in order until one connects,
 * and returns the descriptor with its inode. CloseSocket compares that inode before closing, while
 * ShutdownSocket ends the traffic and leaves the descriptor open.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sshclient/tcp_dial.hpp"

namespace vesk::sshclient {
namespace {

using Clock = std::chrono::steady_clock;

// The socket's inode: unique among open sockets, unlike the descriptor number.
uint64_t Identity(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// getaddrinfo has no time limit of its own, so it runs on a thread that is abandoned when the
// deadline passes; the thread then frees its own result.
struct Resolution {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  addrinfo* list = nullptr;
};

Result<std::shared_ptr<addrinfo>> Resolve(const std::string& host, const std::string& port,
                                          Clock::time_point deadline) {
  // Shared with the detached thread, which may outlive this call; host and port are copied into it
  // for the same reason.
  auto r = std::make_shared<Resolution>();
  std::thread([r, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    // The lock settles who owns the list: either the caller has already given up and it is freed
    // here, or it is published for the caller.
    std::lock_guard lock(r->mu);
    if (r->abandoned) {
      if (rc == 0) freeaddrinfo(list);
      return;
    }
    r->rc = rc;
    r->list = list;
    r->done = true;
    r->cv.notify_all();
  }).detach();
  std::unique_lock lock(r->mu);
  // The predicate is checked once more at the deadline, so a result that is just in time still
  // counts.
  if (!r->cv.wait_until(lock, deadline, [&] { return r->done; })) {
    r->abandoned = true;
    return Fail("解析主机名超时");
  }
  if (r->rc != 0) return Fail(Format("解析主机名失败: %s", gai_strerror(r->rc)));
  return std::shared_ptr<addrinfo>(r->list, freeaddrinfo);
}

Result<int> ConnectOne(const addrinfo& ai, Clock::time_point deadline) {
  int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) return Fail(Error::FromErrno(errno, "创建套接字"));
  int err = 0;
  if (connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      for (;;) {
        // Worked out anew on each pass, so that signals do not extend the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // poll takes a negative timeout as no limit, so a deadline passed by 250 ms must give 0,
        // not -250.
        int n = poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          close(fd);
          return Fail("连接超时");
        }
        break;
      }
      // Writable means only that the attempt has ended; SO_ERROR holds its result, 0 or an errno
      // such as ECONNREFUSED.
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
  }
  if (err != 0) {
    close(fd);
    return Fail(Error::FromErrno(err, "连接"));
  }
  // Non-blocking mode served only to limit connect; the caller gets a blocking socket.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Result<TcpSocket> DialTcp(const std::string& host, const std::string& port,
                          std::chrono::milliseconds timeout, std::chrono::seconds keep_idle) {
  const auto deadline = Clock::now() + timeout;
  auto list = Resolve(host, port, deadline);
  if (!list) return Fail(list.error());
  Error last("没有可用的地址");
  for (const addrinfo* ai = list->get(); ai != nullptr; ai = ai->ai_next) {
    auto fd = ConnectOne(*ai, deadline);
    if (!fd) {
      last = fd.error();
      if (Clock::now() >= deadline) break;
      continue;
    }
    int on = 1;
    int idle = static_cast<int>(keep_idle.count());
    setsockopt(*fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(*fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    // Keystrokes of an interactive session must not wait for more data to fill a segment.
    setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return TcpSocket{*fd, Identity(*fd)};
  }
  return Fail(last);
}

void CloseSocket(const TcpSocket& socket) {
  // If the descriptor was closed elsewhere and its number reused for another socket, the inode
  // differs and that socket is left alone.
  if (socket.fd >= 0 && Identity(socket.fd) == socket.identity) close(socket.fd);
}

void ShutdownSocket(socket_t fd) {
  shutdown(fd, SHUT_RDWR);
}

}  // namespace vesk::sshclient
