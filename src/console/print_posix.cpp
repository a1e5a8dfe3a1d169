#include "base/fd_io.hpp"
#include "console/print.hpp"

namespace vesk::console {

// Nowhere left to report a failure to, so it is dropped.
void PrintTo(int fd, std::string_view text) {
  (void)WriteAllFd(fd, text);
}

}  // namespace vesk::console
