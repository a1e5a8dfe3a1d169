#pragma once

// What the platforms' forms of ReadFile share; nothing else includes this.
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "base/files.hpp"

namespace vesk {

Error NotRegularFile(const std::string& path);

// Fills up to the given number of bytes and returns how many it read, 0 at the end.
using ReadSome = std::function<Result<size_t>(char*, size_t)>;

// Opens the path as ReadFile describes (refusing what is not a regular file before any read) and
// hands its size as opened, with a way to read it, to `use`. One form per platform.
Result<void> ReadRegularFile(
    const std::string& path, FileStamp* stamp,
    const std::function<Result<void>(uint64_t size, const ReadSome&)>& use);

}  // namespace vesk
