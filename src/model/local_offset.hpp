#pragma once

#include <chrono>

namespace vesk::model {

// The local time zone's offset from UTC at the given moment.
std::chrono::seconds LocalOffset(std::chrono::sys_seconds at);

}  // namespace vesk::model
