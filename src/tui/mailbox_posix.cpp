#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tui/mailbox.hpp"

namespace vesk::tui {

Result<std::shared_ptr<Mailbox>> Mailbox::Open() {
  std::shared_ptr<Mailbox> box(new Mailbox());
  if (pipe2(box->fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return Fail(Error::FromErrno(errno, "pipe"));
  }
  return box;
}

Mailbox::~Mailbox() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void Mailbox::Post(Msg msg) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  queue_.push_back(std::move(msg));
  (void)!write(fds_[1], "m", 1);  // a full pipe already means "wake up"
}

void Mailbox::DrainWake() const {
  char buf[256];
  while (read(fds_[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace vesk::tui
