#pragma once

namespace vesk::ssh {

// The poll events libssh's event loop takes for a handle to be readable or writable: the
// system's own poll constants, which differ between POSIX and Winsock.
short PollEvents(bool writable);

}  // namespace vesk::ssh
