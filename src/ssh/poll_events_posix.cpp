/*
 * Translates between the wanted directions and poll(2) bits; POLLHUP and POLLERR are never
 * requested, since poll reports them unasked.
 */
#include <poll.h>

#include "ssh/poll_events.hpp"

namespace vesk::ssh {

short PollEvents(bool readable, bool writable) {
  return static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
}

bool PollReadable(int revents) {
  return (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool PollWritable(int revents) {
  return (revents & (POLLOUT | POLLHUP | POLLERR)) != 0;
}

}  // namespace vesk::ssh
