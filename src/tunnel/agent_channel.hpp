#pragma once

#include <chrono>
#include <memory>

#include "agent/keys.hpp"
#include "base/error.hpp"
#include "ssh/channel.hpp"
#include "tunnel/forwarded_connections.hpp"

namespace vesk::tunnel {

// Serves an "auth-agent@openssh.com" channel the server opened: an agent proxy on one end of a
// socket pair, offering the login's keys only and signing within `sign_limit`, and a relay
// between the channel and the other end. The proxy goes once the relay is done.
Result<void> ServeAgentChannel(ForwardedConnections& connections, ssh::Channel channel,
                               const std::shared_ptr<agent::AgentLogin>& login,
                               std::chrono::milliseconds sign_limit);

}  // namespace vesk::tunnel
