#pragma once

#include <span>
#include <string_view>

#include "base/error.hpp"

namespace vesk::console {

// Writes all of `bytes` to the console (or the file or pipe standing in for it) behind `fd`, in
// one call, waiting while a non-blocking one is full. Every raw write to a console goes through
// here; the program's own lines go through PrintTo.
Result<void> WriteAll(int fd, std::string_view bytes);
// As WriteAll, for pieces that follow each other: as few calls as the console allows.
Result<void> WriteAll(int fd, std::span<const std::string_view> pieces);

// Whether the console behind `fd` takes `len` bytes now without making the writer wait: a few
// bytes (a key's echo) where the console says it has room. Never on Windows, whose console
// cannot be asked.
bool TakesAtOnce(int fd, size_t len);

}  // namespace vesk::console
