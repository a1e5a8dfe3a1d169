/*
 * Writes text straight to descriptors 1 and 2, without stdio buffering, and drops the rest when a
 * write fails.
 */
#include "runner/console_out.hpp"

#include <unistd.h>

#include <cerrno>

namespace vesk::runner {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    // A write may be partial: 4 of 10 bytes taken leaves 6 for the next pass.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void PrintOut(std::string_view text) {
  writeAll(1, text);
}
void PrintErr(std::string_view text) {
  writeAll(2, text);
}

}  // namespace vesk::runner
