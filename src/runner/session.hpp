#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "sshclient/client.hpp"
#include "sshclient/event_loop.hpp"
#include "sshclient/keepalive.hpp"
#include "terminal/console.hpp"

namespace vesk::runner {

// What one attempt's session works with; only tests change the defaults.
struct SessionSettings {
  std::chrono::milliseconds keepalive_interval = sshclient::kKeepaliveInterval;
  terminal::Console console;
};

// A connection the session runs over besides its own: a jump host.
struct SessionHop {
  sshclient::Client* client = nullptr;
  std::string label;  // how the silence line names it
};

// What the session's connection runs over; nothing for a direct one.
struct SessionRoute {
  sshclient::EventLoop* loop = nullptr;  // the loop the hops are in; the session joins it
  std::vector<SessionHop> hops;          // outermost first
};

// The part of an attempt after authentication: the keepalive starts (on every hop too), a
// session is opened and bridged to the console until it ends. The session is closed when this
// returns; the keepalive stops with it. Returns the bridge's end, or "创建会话失败: %w".
Result<void> RunSession(sshclient::Client& connection, const SessionSettings& settings = {},
                        const SessionRoute& route = {});

}  // namespace vesk::runner
