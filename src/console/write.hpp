#pragma once

#include <cstddef>

#include "base/error.hpp"

namespace vesk::console {

// Writes all `len` bytes to the console behind `fd`, waiting while a non-blocking one is full.
Result<void> WriteToConsole(int fd, const char* data, size_t len);

}  // namespace vesk::console
