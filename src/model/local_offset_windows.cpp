#include <ctime>

#include "model/local_offset.hpp"

namespace vesk::model {

// The C runtime has no tm_gmtoff: the local broken-down time read back as if it were UTC differs
// from the moment by exactly the offset.
std::chrono::seconds LocalOffset(std::chrono::sys_seconds at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (::localtime_s(&local, &t) != 0) return std::chrono::seconds(0);
  const std::time_t as_utc = ::_mkgmtime(&local);
  if (as_utc == -1) return std::chrono::seconds(0);
  return std::chrono::seconds(as_utc - t);
}

}  // namespace vesk::model
