#include "tunnel/agent_channel.hpp"

#include <vector>

#include "agent/proxy.hpp"
#include "tunnel/relay.hpp"

namespace vesk::tunnel {
namespace {

// The proxy's end of the pair and the proxy on it. The relay closes the other end first, which
// ends the proxy's service, so that it can be waited for.
class ServedAgent {
 public:
  ServedAgent(std::shared_ptr<agent::AgentLogin> login, socket_t ours,
              std::chrono::milliseconds sign_limit)
      : login_(std::move(login)), ours_(ours),
        proxy_(std::make_unique<agent::AgentProxy>(*login_->agent, ours_, sign_limit)) {
    std::vector<agent::Identity> keys;
    for (const agent::AgentKey& key : login_->keys) keys.push_back(key.identity);
    proxy_->Offer(std::move(keys));
  }
  ServedAgent(const ServedAgent&) = delete;
  ServedAgent& operator=(const ServedAgent&) = delete;
  ~ServedAgent() {
    proxy_.reset();
    agent::CloseAgentSocket(ours_);
  }

 private:
  std::shared_ptr<agent::AgentLogin> login_;
  socket_t ours_;
  std::unique_ptr<agent::AgentProxy> proxy_;
};

}  // namespace

Result<void> ServeAgentChannel(ForwardedConnections& connections, ssh::Channel channel,
                               const std::shared_ptr<agent::AgentLogin>& login,
                               std::chrono::milliseconds sign_limit) {
  // The relay takes the library's end; the proxy stands where an agent would.
  auto pair = NewRelayedPair(&agent::AgentSocketPair::library);
  if (!pair) return Fail(pair.error());
  connections.Join(std::move(channel), pair->library,
                   std::make_shared<ServedAgent>(login, pair->ours, sign_limit));
  return {};
}

}  // namespace vesk::tunnel
