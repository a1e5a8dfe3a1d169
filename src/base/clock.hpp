#pragma once

#include <chrono>

namespace vesk {

// The time a loop goes by. Loops take one instead of asking the system, so that a test can
// move time itself rather than wait for it.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// The system's monotonic clock.
const Clock& SteadyClock();

}  // namespace vesk
