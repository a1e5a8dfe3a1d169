/*
 * Maps the wanted direction to Winsock's poll constant for it.
 */
#include <winsock2.h>

#include "sshclient/poll_events.hpp"

namespace vesk::sshclient {

short PollEvents(bool writable) {
  return writable ? POLLOUT : POLLIN;
}

}  // namespace vesk::sshclient
