/*
 * Asks the C library for the zone offset in force at one moment, falling back to UTC on failure.
 */
#include <ctime>

#include "model/local_offset.hpp"

namespace vesk::model {

std::chrono::seconds LocalOffset(std::chrono::sys_seconds at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds(0);
  return std::chrono::seconds(local.tm_gmtoff);
}

}  // namespace vesk::model
