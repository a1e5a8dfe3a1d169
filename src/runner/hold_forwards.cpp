#include "runner/hold_forwards.hpp"

#include <algorithm>

#include "platform/interrupt.hpp"

namespace vesk::runner {
namespace {

// Where Ctrl+C cannot wake the wait itself, it is looked for this often.
constexpr int kInterruptCheckMs = 200;

}  // namespace

Result<void> HoldForwards(ssh::Client& connection, ssh::EventLoop& loop,
                          std::vector<session::Timer> timers, const Clock& clock) {
  platform::InterruptWatch interrupt;
  const WaitHandle wake = interrupt.Handle();
  if (wake != kNoWaitHandle) loop.Watch(wake, false, [] {});
  loop.AddConnection(connection.Session());
  bool alive = true;
  while (alive && !interrupt.Interrupted()) {
    int wait = session::MsUntil(clock, session::NextDue(timers));
    if (wake == kNoWaitHandle) wait = wait < 0 ? kInterruptCheckMs : std::min(wait, kInterruptCheckMs);
    loop.Poll(wait);
    alive = connection.Alive() && session::RunDueTimers(timers, clock) && connection.Alive();
  }
  loop.RemoveConnection(connection.Session());
  if (wake != kNoWaitHandle) loop.Unwatch(wake);
  if (!alive) return Fail("连接已断开");
  return {};
}

}  // namespace vesk::runner
