#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "agent/protocol.hpp"
#include "agent/transport.hpp"
#include "base/error.hpp"

struct ssh_key_struct;

namespace vesk::agent {

// The most keys offered to one server: OpenSSH's sshd ends the connection at its MaxAuthTries
// (6 unless configured) failed attempts, so later keys would never be reached anyway.
inline constexpr size_t kMaxAgentKeys = 6;

// One of the agent's keys, as the agent lists it and as libssh reads it.
struct AgentKey {
  Identity identity;
  std::shared_ptr<ssh_key_struct> public_key;
};

// The user's agent and the keys of it that one login offers, in the agent's order.
struct AgentLogin {
  std::shared_ptr<AgentConnection> agent;
  std::vector<AgentKey> keys;
  size_t held = 0;       // keys the agent holds, usable or not
  std::string key_path;  // the key the login is limited to, expanded; empty for any
};

// Connects to the agent and lists its keys within `list_limit`, dropping keys libssh cannot
// read. With a key path (its "~" already expanded) only the agent's key whose public half that
// file (or the .pub beside it) holds is kept, and no passphrase is asked. Fails, in Chinese,
// when there is no agent, it does not answer, it holds no usable key, or none matching the key
// path.
Result<AgentLogin> OpenAgentLogin(const std::string& key_path,
                                  std::chrono::milliseconds list_limit);

// What went wrong talking to the agent, in Chinese; `limit` is the time that was allowed.
std::string AgentFailureText(AgentFailure failure, bool signing, std::chrono::milliseconds limit);

}  // namespace vesk::agent
