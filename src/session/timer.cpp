#include "session/timer.hpp"

#include <algorithm>

namespace vesk::session {

std::optional<Clock::TimePoint> NextDue(const std::vector<Timer>& timers) {
  if (timers.empty()) return std::nullopt;
  return std::ranges::min(timers, {}, &Timer::due).due;
}

bool RunDue(std::vector<Timer>& timers, Clock::TimePoint now) {
  bool kept = true;
  for (Timer& t : timers) {
    if (t.due > now) continue;
    t.due += t.interval;
    if (t.due <= now) t.due = now + t.interval;
    if (!t.tick()) kept = false;
  }
  return kept;
}

}  // namespace vesk::session
