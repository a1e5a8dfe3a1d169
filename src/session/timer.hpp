#pragma once

#include <functional>
#include <optional>
#include <vector>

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

// When the first of the timers is due; nothing without timers.
std::optional<Clock::TimePoint> NextDue(const std::vector<Timer>& timers);
// A poll's time-out until `due`: milliseconds from now, at least 0; -1 (no limit) for nothing.
int MsUntil(const Clock& clock, std::optional<Clock::TimePoint> due);
// Ticks the timers that are due; false when a tick gave the connection up.
bool RunDueTimers(std::vector<Timer>& timers, const Clock& clock);

}  // namespace vesk::session
