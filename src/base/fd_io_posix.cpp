/*
 * Moves bytes through a descriptor with POSIX read and write, looping until a call gives a final
 * answer.
 */
#include <unistd.h>

#include <cerrno>

#include "base/fd_io.hpp"
#include "base/system_text.hpp"

namespace vesk {

Result<size_t> ReadFd(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Fail(SystemErrorText(errno));
  }
}

Result<void> WriteAllFd(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    // An interrupted call wrote nothing, so the same remaining bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(SystemErrorText(errno));
    if (n == 0) return Fail("没有写出任何字节");
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace vesk
