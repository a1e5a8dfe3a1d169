#pragma once

#include <chrono>
#include <functional>

namespace vesk::terminal {

using Clock = std::chrono::steady_clock;

// Periodic work the bridge's loop runs beside the byte copying. A timer never blocks: the loop
// is the only place the SSH connection is used from.
struct Timer {
  Clock::time_point due;  // the first tick
  Clock::duration interval;
  std::function<void()> tick;
};

// A timer whose first tick comes one interval from now.
inline Timer EveryFromNow(Clock::duration interval, std::function<void()> tick) {
  return Timer{Clock::now() + interval, interval, std::move(tick)};
}

}  // namespace vesk::terminal
