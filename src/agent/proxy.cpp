#include "agent/proxy.hpp"

#include <algorithm>

namespace vesk::agent {
namespace {

// Reads one framed message; nothing at the end of the stream. A frame too long to keep is
// read and dropped, and yields an empty message, which is answered with a failure.
std::optional<std::string> ReceiveMessage(socket_t socket) {
  auto exactly = [socket](size_t size, bool keep) -> std::optional<std::string> {
    std::string out(keep ? size : std::min<size_t>(size, 4096), '\0');
    for (size_t got = 0; got < size;) {
      const size_t chunk = keep ? size - got : std::min(size - got, out.size());
      const long n = ReceiveSome(socket, out.data() + (keep ? got : 0), chunk);
      if (n <= 0) return std::nullopt;
      got += static_cast<size_t>(n);
    }
    return keep ? out : std::string();
  };
  auto header = exactly(4, true);
  if (!header) return std::nullopt;
  const uint32_t length = FrameLength(*header);
  return exactly(length, length <= kMaxMessage);
}

}  // namespace

AgentProxy::AgentProxy(AgentConnection& agent, socket_t ours, std::chrono::milliseconds sign_limit)
    : agent_(agent), ours_(ours), sign_limit_(sign_limit), thread_([this] { Serve(); }) {}

AgentProxy::~AgentProxy() {
  thread_.join();
}

void AgentProxy::Offer(std::vector<Identity> keys) {
  std::lock_guard lock(mutex_);
  offered_ = std::move(keys);
  sign_failure_.reset();
}

std::optional<AgentFailure> AgentProxy::SignFailure() const {
  std::lock_guard lock(mutex_);
  return sign_failure_;
}

std::chrono::steady_clock::duration AgentProxy::AgentTime() const {
  std::lock_guard lock(mutex_);
  return agent_time_;
}

void AgentProxy::Serve() {
  // libssh waits for an answer to every request, so one is always sent, failure or not.
  while (auto request = ReceiveMessage(ours_)) {
    if (!SendAll(ours_, Frame(Answer(*request)))) return;
  }
}

std::string AgentProxy::Answer(const std::string& request) {
  switch (MessageType(request).value_or(0)) {
    case kRequestIdentities: {
      std::lock_guard lock(mutex_);
      return IdentitiesAnswer(offered_);
    }
    case kSignRequest:
      return Sign(request);
    default:
      return FailureAnswer();
  }
}

std::string AgentProxy::Sign(const std::string& request) {
  auto parsed = ParseSignRequest(request);
  {
    std::lock_guard lock(mutex_);
    const auto offered = [&](const Identity& key) { return key.blob == parsed->key_blob; };
    if (!parsed || std::ranges::none_of(offered_, offered)) return FailureAnswer();
  }
  const auto start = std::chrono::steady_clock::now();
  auto answer = agent_.Exchange(request, sign_limit_);
  std::lock_guard lock(mutex_);
  agent_time_ += std::chrono::steady_clock::now() - start;
  // libssh would take a signature cut short for a lack of memory, and say so in English.
  if (answer && ParseSignature(*answer)) return *answer;
  sign_failure_ = !answer                            ? answer.error()
                  : MessageType(*answer) == kFailure ? AgentFailure::kRefused
                                                     : AgentFailure::kGarbled;
  return FailureAnswer();
}

}  // namespace vesk::agent
