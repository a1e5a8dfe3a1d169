#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "agent/keys.hpp"
#include "agent/transport.hpp"

namespace vesk::agent {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` on the descriptor until the deadline; false when it passed first.
bool WaitFor(int fd, short events, AgentConnection::Deadline deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, events, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(left));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // the read or write that follows tells why
  }
}

class UnixAgent final : public AgentConnection {
 public:
  explicit UnixAgent(int fd) : fd_(fd) {}
  ~UnixAgent() override { close(fd_); }

 protected:
  std::expected<void, AgentFailure> WriteAll(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      if (!WaitFor(fd_, POLLOUT, deadline)) return std::unexpected(AgentFailure::kTimeout);
      const ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return std::unexpected(AgentFailure::kClosed);
      data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

  std::expected<std::string, AgentFailure> ReadExactly(size_t size, Deadline deadline) override {
    std::string out(size, '\0');
    size_t got = 0;
    while (got < size) {
      if (!WaitFor(fd_, POLLIN, deadline)) return std::unexpected(AgentFailure::kTimeout);
      const ssize_t n = recv(fd_, out.data() + got, size - got, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return std::unexpected(AgentFailure::kClosed);
      got += static_cast<size_t>(n);
    }
    return out;
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<AgentConnection>> ConnectAgent(std::chrono::milliseconds limit) {
  const char* path = std::getenv("SSH_AUTH_SOCK");
  if (path == nullptr || *path == '\0')
    return Fail("未找到 SSH agent: 环境变量 SSH_AUTH_SOCK 未设置");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path)
    return Fail(Format("无法连接 SSH agent(%s): 路径过长", path));
  std::strcpy(addr.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::Wrap(Error::FromErrno(errno, "socket"), "无法连接 SSH agent: %w"));
  // A stopped agent whose queue of waiting connections is full would hold connect forever; the
  // send time-out bounds that wait, and later sends do not wait at all.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  const timeval wait{static_cast<time_t>(micros / 1'000'000),
                     static_cast<suseconds_t>(micros % 1'000'000)};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    close(fd);
    if (err == ENOENT)
      return Fail(Format("未找到 SSH agent: SSH_AUTH_SOCK 指向的 %s 不存在", path));
    if (err == EAGAIN) return Fail(AgentFailureText(AgentFailure::kTimeout, false, limit));
    if (err == ECONNREFUSED)
      return Fail(Format("未找到 SSH agent: SSH_AUTH_SOCK 指向的 %s 无人应答", path));
    return Fail(Error::Wrap(Error::FromErrno(err, "connect", path), "无法连接 SSH agent: %w"));
  }
  return std::make_unique<UnixAgent>(fd);
}

Result<AgentSocketPair> NewAgentSocketPair() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return Fail(Error::FromErrno(errno, "socketpair"));
  return AgentSocketPair{fds[0], fds[1]};
}

void CloseAgentSocket(socket_t socket) {
  if (socket != SSH_INVALID_SOCKET) close(socket);
}

long ReceiveSome(socket_t socket, char* data, size_t size) {
  for (;;) {
    const ssize_t n = recv(socket, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool SendAll(socket_t socket, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace vesk::agent
