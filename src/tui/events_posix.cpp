/*
 * Waits in one poll for typed input and for the mailbox's wake pipe, which also signals window
 * resizes.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "tui/events.hpp"

namespace vesk::tui {

Result<void> EventSource::Start() {
  if (!isatty(input_fd_)) return Fail("标准输入不是终端");
  terminal_.WatchResize(static_cast<int>(mailbox_.WakeWrite()));
  return {};
}

Result<Events> EventSource::Wait(std::optional<std::chrono::milliseconds> timeout,
                                 size_t input_limit) {
  pollfd fds[2] = {{input_fd_, POLLIN, 0}, {static_cast<int>(mailbox_.WakeRead()), POLLIN, 0}};
  const int n = poll(fds, 2, timeout ? static_cast<int>(timeout->count()) : -1);
  Events events;
  if (n < 0) {
    // An interrupting signal is no failure: the events go back empty, with timed_out still false.
    if (errno == EINTR) return events;
    return Fail(Error::FromErrno(errno, "poll"));
  }
  if (n == 0) {
    events.timed_out = true;
    return events;
  }
  // A hangup or error also leads to a read, which is where the terminal's end shows.
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    auto read = keys_.ReadNow(input_limit);
    if (!read) return Fail(read.error());
    if (read->ended) return Fail("终端输入已关闭");
    events.input = std::move(read->bytes);
  }
  if ((fds[1].revents & POLLIN) != 0) {
    // Drained before the resize is taken, so a wake arriving in between stays for the next poll.
    mailbox_.DrainWake();
    events.resized = Terminal::TakeResize();
    events.posted = true;
  }
  return events;
}

}  // namespace vesk::tui
