#pragma once

namespace vesk::ssh {

// The poll events libssh's event loop takes for a handle to be readable or writable: the
// system's own poll constants, which differ between POSIX and Winsock.
short PollEvents(bool readable, bool writable);
// What the reported events tell: an error or a hang-up is news for both ways.
bool PollReadable(int revents);
bool PollWritable(int revents);

}  // namespace vesk::ssh
