#pragma once

#include <chrono>
#include <functional>

namespace vesk::session {

using Clock = std::chrono::steady_clock;

// Periodic work the bridge's loop runs beside the byte copying. A timer never blocks: the loop
// is the only place the SSH connection is used from.
struct Timer {
  Clock::time_point due;  // the first tick
  Clock::duration interval;
  // False when the tick gave the connection up: the session then ends at once, whether or not
  // the socket has told the loop yet (a local shutdown does not wake a wait on Windows).
  std::function<bool()> tick;
};

// A timer whose first tick comes one interval from now.
inline Timer EveryFromNow(Clock::duration interval, std::function<bool()> tick) {
  return Timer{Clock::now() + interval, interval, std::move(tick)};
}

}  // namespace vesk::session
