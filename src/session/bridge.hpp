#pragma once

#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "console/console.hpp"
#include "session/timer.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::session {

// Hands the console to the remote shell of `session` (an open session channel with nothing
// requested yet) until the shell ends, and gives the console back in the mode it had.
// The copying runs on `loop`, which the session's connection joins meanwhile; `timers` (the
// keepalive) run beside it by `clock` and stop when Bridge returns.
// The end: none (exit status 0), ExitError (non-zero status or a signal), ExitMissing (the
// channel or connection closed without either), or another error (copying failed).
Result<void> Bridge(ssh::Channel& session, ssh::EventLoop& loop, std::vector<Timer> timers = {},
                    console::Console console = {}, const Clock& clock = SteadyClock());

}  // namespace vesk::session
