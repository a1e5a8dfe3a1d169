#pragma once

#include <functional>

#include "base/clock.hpp"

namespace vesk::session {

// Periodic work the bridge's loop runs beside the byte copying. A timer never blocks: the loop
// is the only place the SSH connection is used from.
struct Timer {
  Clock::TimePoint due;  // the first tick
  Clock::Duration interval;
  // False when the tick gave the connection up: the session then ends at once, whether or not
  // the socket has told the loop yet (a local shutdown does not wake a wait on Windows).
  std::function<bool()> tick;
};

// A timer whose first tick comes one interval from now.
inline Timer EveryFromNow(const Clock& clock, Clock::Duration interval,
                          std::function<bool()> tick) {
  return Timer{clock.Now() + interval, interval, std::move(tick)};
}

}  // namespace vesk::session
