#pragma once

#include <chrono>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "console/console.hpp"
#include "session/session_requests.hpp"
#include "session/timer.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::session {

// Hands the console to a remote shell on a new session of `connection` until the shell ends,
// and gives the console back in the mode it had. The console is raw from before the session's
// channel is opened, so that the keys pressed while the server is waited for are the user's:
// each step of the start has `step_limit`; `agent_forward` asks the server for agent channels. The start and the copying run on `loop`, which the
// connection joins meanwhile; `timers` (the keepalive) run beside them by `clock` and stop when
// Bridge returns. The end: none (exit status 0), ExitError (non-zero status or a signal),
// ExitMissing (the channel or connection closed without either), or another error (the start or
// the copying failed).
Result<void> Bridge(ssh::Client& connection, ssh::EventLoop& loop, std::vector<Timer> timers = {},
                    console::Console console = {}, const Clock& clock = SteadyClock(),
                    std::chrono::milliseconds step_limit = kStartStepLimit,
                    bool agent_forward = false);

}  // namespace vesk::session
