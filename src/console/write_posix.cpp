#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "console/write.hpp"

namespace vesk::console {

Result<void> WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, std::span(&bytes, 1));
}

Result<void> WriteAll(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> left;
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
  }
  size_t first = 0;
  while (first < left.size()) {
    const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = writev(fd, left.data() + first, count);
    if (n > 0) {
      // Past what went out: whole pieces, then part of one.
      for (size_t done = static_cast<size_t>(n); done > 0;) {
        iovec& piece = left[first];
        const size_t step = std::min(done, piece.iov_len);
        piece.iov_base = static_cast<char*>(piece.iov_base) + step;
        piece.iov_len -= step;
        done -= step;
        if (piece.iov_len == 0) ++first;
      }
    } else if (n == 0) {
      return Fail("写入终端: 没有写出任何字节");
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else if (errno != EINTR) {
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
