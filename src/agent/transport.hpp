#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::agent {

// Why an exchange with the agent ended without an answer.
enum class AgentFailure {
  kTimeout,  // no answer within the limit
  kClosed,   // the agent closed the connection, or the stream broke
  kGarbled,  // an answer too long to be one, or not the kind asked for
  kRefused,  // the agent answered with a failure
};

// A connection to the user's SSH agent: a Unix socket, or a named pipe on Windows.
class AgentConnection {
 public:
  virtual ~AgentConnection() = default;

  // Sends one message and returns the agent's answer (without its length), waiting at most
  // `limit` for all of it. After a failure the connection is out of step and stays failed.
  // Proxies on several threads may share the connection: one exchange runs at a time.
  std::expected<std::string, AgentFailure> Exchange(std::string_view message,
                                                    std::chrono::milliseconds limit);

  using Deadline = std::chrono::steady_clock::time_point;

 protected:
  virtual std::expected<void, AgentFailure> WriteAll(std::string_view data, Deadline deadline) = 0;
  virtual std::expected<std::string, AgentFailure> ReadExactly(size_t size, Deadline deadline) = 0;

 private:
  std::mutex mutex_;
  std::optional<AgentFailure> failed_;
};

// The agent of this user: SSH_AUTH_SOCK on POSIX; on Windows the pipe SSH_AUTH_SOCK names, else
// the OpenSSH agent service's pipe, else Pageant's. Fails with a Chinese text that says which
// agent was looked for, or that it did not take the connection within `limit`.
Result<std::unique_ptr<AgentConnection>> ConnectAgent(std::chrono::milliseconds limit);

// Two connected stream sockets: libssh talks on `library` as if to the agent, vesk on `ours`.
struct AgentSocketPair {
  socket_t library = SSH_INVALID_SOCKET;
  socket_t ours = SSH_INVALID_SOCKET;
};
Result<AgentSocketPair> NewAgentSocketPair();
void CloseAgentSocket(socket_t socket);

// Receives what is there, up to `size` bytes: 0 at the end of the stream, below 0 on an error.
long ReceiveSome(socket_t socket, char* data, size_t size);
// Sends all of `data`; never raises SIGPIPE when the peer is gone.
bool SendAll(socket_t socket, std::string_view data);

}  // namespace vesk::agent
