#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.hpp"

namespace vesk::test {

// OpenSSH's ssh-agent on a socket in a temporary directory, from construction to destruction.
// Throws when it cannot be started.
class SshAgent {
 public:
  SshAgent();
  SshAgent(const SshAgent&) = delete;
  SshAgent& operator=(const SshAgent&) = delete;
  ~SshAgent();

  const std::string& Socket() const { return socket_; }
  // ssh-add of an unprotected private key; throws when ssh-add fails.
  void Add(const std::string& private_path) const;

 private:
  TempDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// Serves each connection to a listening socket on a thread of its own, until destroyed; the
// serving function should return soon once `stopping` is set.
class ConnectionServer {
 public:
  using Serve = std::function<void(int connection, const std::atomic<bool>& stopping)>;
  ConnectionServer(int listener, Serve serve);
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;
  ~ConnectionServer();

 private:
  int listener_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A misbehaving agent for the tests: it lists the keys of a real agent (if any) after `extra`
// key blobs, and answers sign requests as `sign` says.
struct FakeAgentScript {
  enum class Sign { kForward, kRefuse, kClose, kSilent, kGarble };
  std::string forward_to{};          // the real agent's socket; empty for none
  std::vector<std::string> extra{};  // key blobs listed first, each with the comment "extra"
  bool silent_list = false;          // never answers the key list
  Sign sign = Sign::kForward;
};

class FakeAgent {
 public:
  explicit FakeAgent(FakeAgentScript script);
  FakeAgent(const FakeAgent&) = delete;
  FakeAgent& operator=(const FakeAgent&) = delete;
  ~FakeAgent();

  const std::string& Socket() const { return socket_; }
  // Sign requests received so far.
  int SignRequests() const { return signs_; }

 private:
  void Serve(int client, const std::atomic<bool>& stopping);

  FakeAgentScript script_;
  TempDir dir_;
  std::string socket_;
  std::atomic<int> signs_{0};
  std::unique_ptr<ConnectionServer> server_;
};

// An agent that has stopped: it listens but never takes a connection, and its queue of
// connections waiting to be taken is already full.
class StalledAgent {
 public:
  StalledAgent();
  StalledAgent(const StalledAgent&) = delete;
  StalledAgent& operator=(const StalledAgent&) = delete;
  ~StalledAgent();

  const std::string& Socket() const { return socket_; }

 private:
  TempDir dir_;
  std::string socket_;
  int listener_ = -1;
  int queued_ = -1;
};

// Passes each TCP connection on 127.0.0.1 to an agent's Unix socket, for Windows programs under
// Wine, whose sockets have no Unix domain.
class AgentTcpBridge {
 public:
  explicit AgentTcpBridge(std::string unix_socket);

  int Port() const { return port_; }

 private:
  void Copy(int tcp, const std::atomic<bool>& stopping);

  std::string unix_socket_;
  int port_ = 0;
  std::unique_ptr<ConnectionServer> server_;
};

}  // namespace vesk::test
