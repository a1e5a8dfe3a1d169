#pragma once

#include <cstddef>

#include "base/error.hpp"

namespace vesk {

// Standard streams and other open files by their C runtime descriptor (0, 1, 2 for the standard
// ones). On Windows the bytes go through the system's file calls rather than the C runtime's
// text-mode conversion, so that UTF-8 reaches a console set to UTF-8 unchanged. Errors carry
// the system's description alone, for the caller to say what was being read or written.

// Reads up to `size` bytes, as many as are there; 0 at end of input. Retries interruptions.
Result<size_t> ReadFd(int fd, char* data, size_t size);

}  // namespace vesk
