#pragma once

#include <chrono>

#include "base/error.hpp"
#include "console/console.hpp"
#include "session/session_requests.hpp"
#include "ssh/client.hpp"
#include "ssh/keepalive.hpp"

namespace vesk::runner {

// What one attempt's session works with; only tests change the defaults.
struct SessionSettings {
  std::chrono::milliseconds keepalive_interval = ssh::kKeepaliveInterval;
  std::chrono::milliseconds start_step_limit = session::kStartStepLimit;
  console::Console console;
};

// The part of an attempt after authentication: the keepalive starts, a session is opened and
// bridged to the console until it ends. The session is closed when this returns; the keepalive
// stops with it. Returns the bridge's end; when the connection was lost under the session, a
// line on the console's error output says why.
Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings = {});

}  // namespace vesk::runner
