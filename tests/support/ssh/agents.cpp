#include "support/ssh/agents.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "agent/protocol.hpp"
#include "support/ssh/keys.hpp"

namespace vesk::test {
namespace {

// Returns a connected descriptor that the caller must close, or -1. Copying one byte less than the
// zeroed array holds keeps the path terminated.
int ConnectUnix(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A socket listening at `path`; -1 when it cannot.
int ListenUnix(const std::string& path, int backlog) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Loops because recv may deliver fewer bytes than asked for. End of stream or an error midway
// gives nullopt and drops the partial data.
std::optional<std::string> ReadExactly(int fd, size_t size) {
  std::string out(size, '\0');
  for (size_t got = 0; got < size;) {
    const ssize_t n = recv(fd, out.data() + got, size - got, 0);
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return out;
}

std::optional<std::string> ReadMessage(int fd) {
  auto header = ReadExactly(fd, 4);
  if (!header) return std::nullopt;
  return ReadExactly(fd, agent::FrameLength(*header));
}

// MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the test
// process.
void WriteMessage(int fd, const std::string& message) {
  const std::string frame = agent::Frame(message);
  (void)!send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
}

// One request to the real agent and its answer.
std::optional<std::string> AskAgent(const std::string& socket, const std::string& message) {
  const int fd = ConnectUnix(socket);
  if (fd < 0) return std::nullopt;
  WriteMessage(fd, message);
  auto answer = ReadMessage(fd);
  close(fd);
  return answer;
}

}  // namespace

SshAgent::SshAgent() : socket_(dir_.Path() + "/agent.sock") {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // It prints the shell commands that would set SSH_AUTH_SOCK, which no test reads.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // -D keeps the agent in the foreground, so pid_ stays the agent's own process and the
    // destructor can signal and reap it.
    execlp("ssh-agent", "ssh-agent", "-D", "-a", socket_.c_str(), nullptr);
    _exit(127);
  }
  // A successful connect is the proof of readiness; it is tried about every 20 ms for up to ten
  // seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ConnectUnix(socket_);
    if (fd >= 0) {
      close(fd);
      return;
    }
    usleep(20'000);
  }
  // The destructor does not run when the constructor throws, so the child is ended and reaped
  // here.
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  throw std::runtime_error("ssh-agent did not start");
}

SshAgent::~SshAgent() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void SshAgent::Add(const std::string& private_path) const {
  // Running through env sets the variable for ssh-add alone and leaves the test process's
  // environment as it was.
  if (RunProgram({"env", "SSH_AUTH_SOCK=" + socket_, "ssh-add", "-q", private_path}) != 0)
    throw std::runtime_error("ssh-add failed for " + private_path);
}

ConnectionServer::ConnectionServer(int listener, Serve serve) : listener_(listener) {
  thread_ = std::thread([this, serve = std::move(serve)] {
    std::vector<std::thread> connections;
    while (!stopping_) {
      pollfd pfd{listener_, POLLIN, 0};
      // The 50 ms timeout brings the loop back to stopping_; a blocking accept could hold up the
      // destructor's join indefinitely.
      if (poll(&pfd, 1, 50) <= 0) continue;
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection >= 0) connections.emplace_back(serve, connection, std::cref(stopping_));
    }
    // Joining here makes the destructor's single join wait for all connections too, so none
    // outlives the flag it refers to.
    for (auto& t : connections) t.join();
  });
}

ConnectionServer::~ConnectionServer() {
  // The flag must be set before the join, and the listener closed after it, since the thread polls
  // that descriptor until it ends.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

FakeAgent::FakeAgent(FakeAgentScript script)
    : script_(std::move(script)), socket_(dir_.Path() + "/fake.sock") {
  const int listener = ListenUnix(socket_, 8);
  if (listener < 0) throw std::runtime_error("fake agent cannot listen");
  server_ = std::make_unique<ConnectionServer>(
      listener, [this](int client, const std::atomic<bool>& stopping) { Serve(client, stopping); });
}

// server_ is declared last and so destroyed first: its threads are joined while script_ and
// signs_, which they use, still exist.
FakeAgent::~FakeAgent() = default;

void FakeAgent::Serve(int client, const std::atomic<bool>& stopping) {
  // Polls so that a silent agent still ends with the test.
  auto wait_readable = [&] {
    while (!stopping) {
      pollfd pfd{client, POLLIN, 0};
      if (poll(&pfd, 1, 50) > 0) return true;
    }
    return false;
  };
  while (wait_readable()) {
    auto request = ReadMessage(client);
    if (!request) break;
    const auto type = agent::MessageType(*request).value_or(0);
    if (type == agent::kRequestIdentities) {
      // The connection stays open, so the client waits for an answer instead of seeing the stream
      // end.
      if (script_.silent_list) continue;
      std::vector<agent::Identity> keys;
      for (const auto& blob : script_.extra) keys.push_back({blob, "extra"});
      if (!script_.forward_to.empty()) {
        auto answer = AskAgent(script_.forward_to, *request);
        // A missing or unreadable answer from the real agent adds no keys; the extra ones are
        // still listed.
        if (auto real = answer ? agent::ParseIdentities(*answer) : std::nullopt)
          keys.insert(keys.end(), real->begin(), real->end());
      }
      WriteMessage(client, agent::IdentitiesAnswer(keys));
    } else if (type == agent::kSignRequest) {
      ++signs_;
      if (script_.sign == FakeAgentScript::Sign::kClose) break;
      if (script_.sign == FakeAgentScript::Sign::kSilent) continue;
      // The nine bytes are the type, a length of 0x40 (64) and just the four bytes "junk". The
      // explicit size is needed because the zero bytes would otherwise end the string.
      if (script_.sign == FakeAgentScript::Sign::kGarble) {
        // A signature answer whose signature is cut short.
        WriteMessage(client, std::string("\x0e\0\0\0\x40junk", 9));
        continue;
      }
      auto answer = script_.sign == FakeAgentScript::Sign::kForward
                        ? AskAgent(script_.forward_to, *request)
                        : std::nullopt;
      // Both kRefuse and a forwarded request that got no answer end up as a failure answer.
      WriteMessage(client, answer.value_or(agent::FailureAnswer()));
    } else {
      WriteMessage(client, agent::FailureAnswer());
    }
  }
  close(client);
}

StalledAgent::StalledAgent() : socket_(dir_.Path() + "/stalled.sock") {
  // A backlog of none still queues one connection; that one fills it.
  listener_ = ListenUnix(socket_, 0);
  // queued_ is held open without being used, to keep its place in the queue until destruction.
  if (listener_ < 0 || (queued_ = ConnectUnix(socket_)) < 0)
    throw std::runtime_error("stalled agent cannot listen");
}

StalledAgent::~StalledAgent() {
  close(queued_);
  close(listener_);
}

AgentTcpBridge::AgentTcpBridge(std::string unix_socket) : unix_socket_(std::move(unix_socket)) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port was left at zero, so bind picks a free one and getsockname reads it back into addr
  // for Port().
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 8) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("agent bridge cannot listen");
  port_ = ntohs(addr.sin_port);
  server_ = std::make_unique<ConnectionServer>(
      listener, [this](int tcp, const std::atomic<bool>& stopping) { Copy(tcp, stopping); });
}

// Moves bytes both ways until either side ends. If the agent cannot be reached, the loop is
// skipped and the TCP client sees its connection close.
void AgentTcpBridge::Copy(int tcp, const std::atomic<bool>& stopping) {
  const int agent = ConnectUnix(unix_socket_);
  pollfd fds[2] = {{tcp, POLLIN, 0}, {agent, POLLIN, 0}};
  char buf[4096];
  while (agent >= 0 && !stopping) {
    if (poll(fds, 2, 50) <= 0) continue;
    bool ended = false;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors also set revents, so recv runs for them and ends the copying once it
      // returns zero or less.
      if (fds[i].revents == 0) continue;
      const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      // 1 - i is the opposite side: data from tcp (0) goes to agent (1) and back. A partial send
      // ends the connection, as the rest would be lost.
      if (n <= 0 || send(fds[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
        ended = true;
    }
    if (ended) break;
  }
  if (agent >= 0) close(agent);
  close(tcp);
}

}  // namespace vesk::test
