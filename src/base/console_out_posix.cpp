#include "base/console_out.hpp"

#include "base/fd_io.hpp"

namespace vesk {

// Nowhere left to report a failure to, so it is dropped.
void PrintTo(int fd, std::string_view text) {
  (void)WriteAllFd(fd, text);
}

}  // namespace vesk
