/*
 * Wakes a polling loop through a non-blocking pipe: Post queues a message and writes one byte
 * under the same lock, and DrainWake empties the pipe.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tui/mailbox.hpp"

namespace vesk::tui {

Result<std::shared_ptr<Mailbox>> Mailbox::Open() {
  std::shared_ptr<Mailbox> box(new Mailbox());
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return Fail(Error::FromErrno(errno, "pipe"));
  box->wake_[0] = fds[0];
  box->wake_[1] = fds[1];
  return box;
}

Mailbox::~Mailbox() {
  for (const intptr_t fd : wake_) {
    if (fd >= 0) close(static_cast<int>(fd));
  }
}

void Mailbox::Post(Msg msg) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  queue_.push_back(std::move(msg));
  (void)!write(static_cast<int>(wake_[1]), "m", 1);  // a full pipe already means "wake up"
}

void Mailbox::DrainWake() const {
  char buf[256];
  // The read end never blocks, so an empty pipe fails with EAGAIN and ends the loop.
  while (read(static_cast<int>(wake_[0]), buf, sizeof buf) > 0) {
  }
}

}  // namespace vesk::tui
