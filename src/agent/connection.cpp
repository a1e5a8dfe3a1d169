/*
 * Sends one framed request and reads its framed answer under a mutex, so that concurrent callers
 * cannot mix their messages on the connection.
 */
#include "agent/protocol.hpp"
#include "agent/transport.hpp"

namespace vesk::agent {

std::expected<std::string, AgentFailure> AgentConnection::Exchange(
    std::string_view message, std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  if (failed_) return std::unexpected(*failed_);
  const Deadline deadline = std::chrono::steady_clock::now() + limit;
  auto answer = [&]() -> std::expected<std::string, AgentFailure> {
    if (auto sent = WriteAll(Frame(message), deadline); !sent) return std::unexpected(sent.error());
    auto header = ReadExactly(4, deadline);
    if (!header) return std::unexpected(header.error());
    const uint32_t length = FrameLength(*header);
    if (length > kMaxMessage) return std::unexpected(AgentFailure::kGarbled);
    return ReadExactly(length, deadline);
  }();
  // The first failure sticks and answers every later call: a late or half-read answer left in the
  // stream could be taken for the next one.
  if (!answer) failed_ = answer.error();
  return answer;
}

}  // namespace vesk::agent
