#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace vesk::test {

// Local peers for port forwards: plain sockets on 127.0.0.1, each wait bounded by a deadline.

// A socket of the test's own, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd();
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Listens on 127.0.0.1:`port` (0: any free port); holds -1 when the port is taken.
Fd ListenOn(int port, int backlog = 256);
int PortOf(const Fd& fd);
Fd Dial(int port);
bool SendAll(int fd, std::string_view bytes);
// Reads until the peer finishes sending, or `want` bytes have come; gives up after a deadline,
// so that a forward that hangs, or never passes the end on, fails the test ("(no end)").
std::string Receive(int fd, size_t want = SIZE_MAX);
// Through a plain forward: the request, the client's half-close, the whole answer.
std::string RoundTrip(int port, const std::string& request);

// A target that never answers: it listens with room to queue one connection, which it holds
// unaccepted, so the kernel drops every later handshake and a dial to it hangs until it gives
// up.
class SilentTarget {
 public:
  SilentTarget();
  int Port() const { return PortOf(listener_); }
  // Lets the queued connection go and hands over the listener: the dial under way then
  // completes at its next try.
  Fd Answer();

 private:
  Fd listener_;
  Fd queued_;
};

// Waits until a socket on this host is in the middle of connecting to 127.0.0.1:`port`, as the
// kernel's table of TCP sockets shows it; false after a deadline.
bool WaitForDialTo(int port);

// The far end of the forwards: for each connection, reads everything until the client's
// half-close and answers "echo:" and what it read, then closes. A half-close that is not
// passed on leaves the client without an answer. Greeting first, it instead says "hello",
// half-closes and only then reads, keeping what it read for Heard().
class EchoServer {
 public:
  explicit EchoServer(bool greet = false, Fd listener = ListenOn(0));
  ~EchoServer();
  int Port() const { return PortOf(listener_); }
  // What the greeting connections heard, once that is at least `want`, or after a deadline.
  std::string Heard(size_t want);

 private:
  void Serve();

  bool greet_;
  Fd listener_;
  std::mutex mutex_;
  std::string heard_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vesk::test
