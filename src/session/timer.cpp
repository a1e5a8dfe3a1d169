#include "session/timer.hpp"

#include <algorithm>

namespace vesk::session {

std::optional<Clock::TimePoint> NextDue(const std::vector<Timer>& timers) {
  if (timers.empty()) return std::nullopt;
  return std::ranges::min(timers, {}, &Timer::due).due;
}

int MsUntil(const Clock& clock, std::optional<Clock::TimePoint> due) {
  if (!due) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - clock.Now()).count();
  return static_cast<int>(std::max<decltype(wait)>(wait, 0));
}

bool RunDueTimers(std::vector<Timer>& timers, const Clock& clock) {
  const auto now = clock.Now();
  bool alive = true;
  for (Timer& t : timers) {
    if (t.due > now) continue;
    t.due += t.interval;
    if (t.due <= now) t.due = now + t.interval;  // missed ticks are dropped, not caught up
    if (!t.tick()) alive = false;
  }
  return alive;
}

}  // namespace vesk::session
