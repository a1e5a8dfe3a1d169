#pragma once

#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "sshclient/client.hpp"
#include "sshclient/event_loop.hpp"
#include "terminal/timer.hpp"

namespace vesk::runner {

// Runs the loop for a connection without a shell, its forwards registered there already,
// until Ctrl+C (no error) or until the connection dies or a timer gives it up ("连接已断开",
// a failure: a tunnel that is gone is no normal end).
Result<void> HoldForwards(sshclient::Client& connection, sshclient::EventLoop& loop,
                          std::vector<terminal::Timer> timers, const Clock& clock);

}  // namespace vesk::runner
