#include "support/ssh/forward_peers.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

}  // namespace

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

Fd ListenOn(int port, int backlog) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = Loopback(port);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd.Get(), backlog) != 0) {
    return Fd();
  }
  return fd;
}

int PortOf(const Fd& fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

Fd Dial(int port) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr = Loopback(port);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Receive(int fd, size_t want) {
  std::string all;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  char buf[65536];
  while (all.size() < want) {
    if (std::chrono::steady_clock::now() >= deadline) return all + "(no end)";
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) != 1) continue;
    const ssize_t n = recv(fd, buf, std::min(sizeof buf, want - all.size()), 0);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  return all;
}

std::string RoundTrip(int port, const std::string& request) {
  Fd fd = Dial(port);
  if (fd.Get() < 0) return "(no connection)";
  if (!SendAll(fd.Get(), request)) return "(send failed)";
  shutdown(fd.Get(), SHUT_WR);
  return Receive(fd.Get());
}

// Linux queues one connection more than the backlog asks for.
SilentTarget::SilentTarget() : listener_(ListenOn(0, 0)), queued_(Dial(PortOf(listener_))) {}

Fd SilentTarget::Answer() {
  const Fd closed(std::move(queued_));
  return std::move(listener_);
}

bool WaitForDialTo(int port) {
  // A socket's line there: its number, the local and remote address:port in hex, its state
  // (02: the handshake is under way).
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X 02 ", port);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
      if (line.find(wanted) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

EchoServer::EchoServer(bool greet, Fd listener)
    : greet_(greet), listener_(std::move(listener)), thread_([this] { Serve(); }) {}

EchoServer::~EchoServer() {
  stop_ = true;
  shutdown(listener_.Get(), SHUT_RDWR);
  thread_.join();
}

std::string EchoServer::Heard(size_t want) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (heard_.size() >= want || std::chrono::steady_clock::now() > deadline) return heard_;
    }
    std::this_thread::sleep_for(10ms);
  }
}

void EchoServer::Serve() {
  std::vector<std::thread> clients;
  while (!stop_) {
    pollfd p{listener_.Get(), POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    const int fd = accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    clients.emplace_back([this, fd] {
      Fd client(fd);
      if (greet_) {
        SendAll(fd, "hello");
        shutdown(fd, SHUT_WR);
        const std::string got = Receive(fd);
        std::lock_guard lock(mutex_);
        heard_ += got;
        return;
      }
      const std::string got = Receive(fd);
      SendAll(fd, "echo:" + got);
    });
  }
  for (std::thread& t : clients) t.join();
}

}  // namespace vesk::test
