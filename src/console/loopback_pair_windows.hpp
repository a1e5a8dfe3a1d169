#pragma once

// Windows only.
#include <winsock2.h>

#include "base/error.hpp"

namespace vesk::console {

// A connected pair of sockets on 127.0.0.1, for a loop that can wait on sockets only; Winsock
// must be started.
Result<void> ConnectedPair(SOCKET& reader, SOCKET& writer);

}  // namespace vesk::console
