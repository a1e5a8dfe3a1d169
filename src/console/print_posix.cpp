#include "console/print.hpp"
#include "console/write.hpp"

namespace vesk::console {

// Nowhere left to report a failure to, so it is dropped.
void PrintTo(int fd, std::string_view text) {
  (void)WriteAll(fd, text);
}

}  // namespace vesk::console
