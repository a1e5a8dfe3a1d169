#pragma once

#include <chrono>

#include "base/error.hpp"
#include "console/console.hpp"
#include "ssh/client.hpp"
#include "ssh/keepalive.hpp"

namespace vesk::runner {

// What one attempt's session works with; only tests change the defaults.
struct SessionSettings {
  std::chrono::milliseconds keepalive_interval = ssh::kKeepaliveInterval;
  console::Console console;
};

// The part of an attempt after authentication: the keepalive starts, a session is opened and
// bridged to the console until it ends. The session is closed when this returns; the keepalive
// stops with it. Returns the bridge's end, or "创建会话失败: %w".
Result<void> RunSession(ssh::Client& connection, const SessionSettings& settings = {});

}  // namespace vesk::runner
