#pragma once

#include <cstddef>

#include "base/error.hpp"

namespace vesk::console {

// Writes all `len` bytes to the console behind `fd`, waiting while a non-blocking one is full.
Result<void> WriteToConsole(int fd, const char* data, size_t len);

// Whether the console behind `fd` takes `len` bytes now without making the writer wait: a few
// bytes (a key's echo) where the console says it has room. Never on Windows, whose console
// cannot be asked.
bool TakesAtOnce(int fd, size_t len);

}  // namespace vesk::console
