#pragma once

// What the platforms' forms of ReadFile share; nothing else includes this.
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.hpp"

namespace vesk {

Error NotRegularFile(const std::string& path);

// Reads a regular file whose size was `size` when opened, through `read` (which fills up to the
// given number of bytes and returns how many it read, 0 at the end), failing once more than
// `limit` bytes arrive: the file may have grown since.
Result<std::string> ReadToLimit(const std::string& path, uint64_t size, uint64_t limit,
                                const std::function<Result<size_t>(char*, size_t)>& read);

}  // namespace vesk
