#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "console/write.hpp"

namespace vesk::console {

Result<void> WriteToConsole(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (n < 0 && errno != EINTR) {
      return Fail(Error::FromErrno(errno, "写入终端"));
    }
  }
  return {};
}

bool TakesAtOnce(int fd, size_t len) {
  // Writable means room for PIPE_BUF bytes at least: a pipe promises it, a terminal reports it
  // only when nearly empty.
  if (len > PIPE_BUF) return false;
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
}

}  // namespace vesk::console
