/*
 * Wakes a waiting loop through a pipe: a byte from Raise keeps the read end readable until Clear
 * has emptied it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/wake_signal.hpp"

namespace vesk::console {

Result<std::unique_ptr<WakeSignal>> WakeSignal::Open() {
  std::unique_ptr<WakeSignal> wake(new WakeSignal());
  int fds[2];
  // Non-blocking at both ends: Raise must not wait on a full pipe, and Clear's loop ends when
  // reading the empty pipe fails.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(Error::FromErrno(errno, "pipe"));
  wake->read_ = fds[0];
  wake->write_ = fds[1];
  return wake;
}

WakeSignal::~WakeSignal() {
  for (const WaitHandle fd : {read_, write_}) {
    if (fd != kNoWaitHandle) close(static_cast<int>(fd));
  }
}

WaitHandle WakeSignal::Handle() const {
  return read_;
}

void WakeSignal::Raise() {
  (void)!write(static_cast<int>(write_), "w", 1);  // a full pipe already means "wake up"
}

void WakeSignal::Clear() {
  char buf[64];
  while (read(static_cast<int>(read_), buf, sizeof buf) > 0) {
  }
}

}  // namespace vesk::console
