#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console/keys.hpp"

namespace vesk::console {

bool ConsoleKeys::Waiting() const {
  pollfd fd{fd_, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// A terminal hands out bytes; the keys are the bytes.
Result<KeysRead> ConsoleKeys::ReadNow(size_t limit) {
  KeysRead read;
  read.bytes.resize(limit);
  const ssize_t got = ::read(fd_, read.bytes.data(), limit);
  if (got < 0 && errno != EINTR && errno != EAGAIN) return Fail(Error::FromErrno(errno, "read"));
  read.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  read.ended = got == 0;
  return read;
}

}  // namespace vesk::console
