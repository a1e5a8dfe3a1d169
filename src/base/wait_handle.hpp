#pragma once

#include <cstdint>

namespace vesk {

// What an I/O loop can wait on: a descriptor on POSIX, a socket on Windows (the one kind its
// poll takes). Both fit, so one type serves either.
using WaitHandle = std::intptr_t;
inline constexpr WaitHandle kNoWaitHandle = -1;

}  // namespace vesk
