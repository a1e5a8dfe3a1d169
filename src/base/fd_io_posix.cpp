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

}  // namespace vesk
