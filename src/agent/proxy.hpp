#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "agent/protocol.hpp"
#include "agent/transport.hpp"

namespace vesk::agent {

// Stands in for the agent on libssh's side of a socket pair, or on a forwarded agent channel's.
// libssh's own agent client would hang on a silent agent, die of SIGPIPE when one closes and
// stop at a key it cannot read, so libssh only ever talks to this proxy; and a server that
// was let use the agent may use it only this far. It answers the key list with the keys
// offered, passes sign requests for those keys to the real agent within a time limit, and
// answers everything else, and every failure, with a failure message. It never closes its end
// first.
class AgentProxy {
 public:
  // Serves `ours` until its peer closes; `agent` must outlive the proxy.
  AgentProxy(AgentConnection& agent, socket_t ours, std::chrono::milliseconds sign_limit);
  AgentProxy(const AgentProxy&) = delete;
  AgentProxy& operator=(const AgentProxy&) = delete;
  // Waits for the serving thread, which ends once libssh's end is closed.
  ~AgentProxy();

  // The keys the next key-list answer holds; forgets the last signing failure.
  void Offer(std::vector<Identity> keys);
  // Why the last sign request for the offered key got no signature, if it did not.
  std::optional<AgentFailure> SignFailure() const;
  // Time spent so far waiting for the real agent.
  std::chrono::steady_clock::duration AgentTime() const;

 private:
  void Serve();
  std::string Answer(const std::string& request);
  std::string Sign(const std::string& request);

  AgentConnection& agent_;
  socket_t ours_;
  std::chrono::milliseconds sign_limit_;
  mutable std::mutex mutex_;
  std::vector<Identity> offered_;
  std::optional<AgentFailure> sign_failure_;
  std::chrono::steady_clock::duration agent_time_{};
  std::thread thread_;
};

}  // namespace vesk::agent
