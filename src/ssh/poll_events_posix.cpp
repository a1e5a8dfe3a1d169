#include <poll.h>

#include "ssh/poll_events.hpp"

namespace vesk::ssh {

short PollEvents(bool writable) {
  return writable ? POLLOUT : POLLIN;
}

}  // namespace vesk::ssh
