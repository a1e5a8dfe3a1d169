#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "platform/random.hpp"

namespace vesk::platform {

void FillRandom(std::span<unsigned char> out) {
  while (!out.empty()) {
    // Large requests may come back short, and a signal may interrupt one.
    const ssize_t n = getrandom(out.data(), out.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    out = out.subspan(static_cast<size_t>(n));
  }
}

}  // namespace vesk::platform
