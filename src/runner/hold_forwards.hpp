#pragma once

#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"
#include "session/timer.hpp"

namespace vesk::runner {

// Runs the loop for a connection without a shell, its forwards registered there already,
// until Ctrl+C (no error) or until the connection dies or a timer gives it up ("连接已断开",
// a failure: a tunnel that is gone is no normal end).
Result<void> HoldForwards(ssh::Client& connection, ssh::EventLoop& loop,
                          std::vector<session::Timer> timers, const Clock& clock);

}  // namespace vesk::runner
