#pragma once

#include <vector>

#include "base/error.hpp"
#include "console/console.hpp"
#include "session/timer.hpp"
#include "ssh/client.hpp"

namespace vesk::session {

// Hands the console to the remote shell of `session` (an open session channel with nothing
// requested yet) until the shell ends, and gives the console back in the mode it had.
// `timers` run on the same loop as the copying (the keepalive); they stop when Bridge returns.
// The end: none (exit status 0), ExitError (non-zero status or a signal), ExitMissing (the
// channel or connection closed without either), or another error (copying failed).
Result<void> Bridge(ssh::Channel& session, std::vector<Timer> timers = {},
                    console::Console console = {});

}  // namespace vesk::session
