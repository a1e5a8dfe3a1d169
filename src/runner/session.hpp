#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "console/console.hpp"
#include "model/forward.hpp"
#include "session/session_requests.hpp"
#include "ssh/client.hpp"
#include "ssh/event_loop.hpp"
#include "ssh/keepalive.hpp"

namespace vesk::runner {

// What one attempt's session works with; only tests change the defaults.
struct SessionSettings {
  std::chrono::milliseconds keepalive_interval = ssh::kKeepaliveInterval;
  std::chrono::milliseconds start_step_limit = session::kStartStepLimit;
  console::Console console;
};

// A connection the session runs over besides its own: a jump host.
struct SessionHop {
  ssh::Client* client = nullptr;
  std::string label;  // how the silence line names it
};

// What the session's connection runs over; nothing for a direct one.
struct SessionRoute {
  ssh::EventLoop* loop = nullptr;  // the loop the hops are in; the session joins it
  std::vector<SessionHop> hops;          // outermost first
};

// What a connection asks of its attempts besides a shell.
struct SessionWants {
  std::vector<model::Forward> forwards;
  bool forward_only = false;  // no pty, no shell: the forwards until Ctrl+C
  bool agent_forward = false;
  std::string agent_key_path;  // the one key the forwarded agent offers, expanded; empty: all
};

// The part of an attempt after authentication: the keepalive starts (on every hop too), the
// forwards are set up over the target's connection (one line each), the agent's keys are
// listed when the server may use them (a line when they cannot be), and a session is opened
// and bridged to the console until it ends, or, for a tunnel-only connection, the forwards are
// held until Ctrl+C (a normal end) or until the connection dies (a failure). The session and
// every listener are closed when this returns; the keepalive stops with them. Returns the
// bridge's end; when the connection was lost under the session, a line on the console's error
// output says why.
Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings = {},
                        const SessionRoute& route = {}, const SessionWants& wants = {});

}  // namespace vesk::runner
