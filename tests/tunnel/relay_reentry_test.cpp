// The relay against a channel that, as libssh's does, runs the loop's handles from inside its
// calls: a send flushes, a look at what it holds reads the connection. Every byte must go
// through once, in order, both ways.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "tunnel/relay.hpp"

namespace vesk::tunnel {
namespace {

using namespace std::chrono_literals;

// poll(2) over the watched sockets, and one read of the fake connection per run, which the
// channel asks for from inside its own calls too. A handle is not told again while its own
// callback runs, as in libssh's poll.
class NestingLoop final : public ssh::EventLoop {
 public:
  std::function<void()> read_connection;

  // One run of the handles and the connection; `nested`: from inside a channel's call.
  void Run(int timeout_ms, bool nested) {
    std::vector<pollfd> fds;
    for (const auto& [handle, w] : watched_) {
      if (w.running) continue;
      const short events = static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0));
      fds.push_back({static_cast<int>(handle), events, 0});
    }
    if (poll(fds.data(), fds.size(), timeout_ms) > 0) {
      for (const pollfd& fd : fds) {
        const auto it = watched_.find(fd.fd);
        if (fd.revents == 0 || it == watched_.end()) continue;
        const bool broken = (fd.revents & (POLLERR | POLLHUP)) != 0;
        const ReadyFor ready = it->second.ready;
        it->second.running = true;
        if (nested) ++nested_calls_;
        ready(broken || (fd.revents & POLLIN) != 0, broken || (fd.revents & POLLOUT) != 0);
        if (const auto again = watched_.find(fd.fd); again != watched_.end()) {
          again->second.running = false;
        }
      }
    }
    if (!reading_) {
      reading_ = true;
      read_connection();
      reading_ = false;
    }
  }
  // Times a handle was told from inside a channel's call: the case under test.
  int NestedCalls() const { return nested_calls_; }

  void Watch(WaitHandle handle, bool writable, Ready ready) override {
    WatchBoth(handle, !writable, writable, [ready = std::move(ready)](bool, bool) { ready(); });
  }
  void WatchBoth(WaitHandle handle, bool readable, bool writable, ReadyFor ready) override {
    const bool running = watched_.contains(handle) && watched_[handle].running;
    watched_[handle] = {readable, writable, std::move(ready), running};
  }
  void Unwatch(WaitHandle handle) override { watched_.erase(handle); }
  void WatchTurns(const void* owner, Ready turn) override { turns_[owner] = std::move(turn); }
  void UnwatchTurns(const void* owner) override { turns_.erase(owner); }
  void WakeSoon() override { wake_soon_ = true; }
  void AddConnection(ssh_session_struct*) override {}
  void RemoveConnection(ssh_session_struct*) override {}
  void PauseConnection(ssh_session_struct*, bool) override {}
  bool ConnectionPaused(ssh_session_struct*) const override { return false; }
  bool Poll(int timeout_ms) override {
    Run(std::exchange(wake_soon_, false) ? 0 : timeout_ms, false);
    for (const auto& [owner, turn] : std::map(turns_)) turn();
    return true;
  }

 private:
  struct Watched {
    bool read = false;
    bool write = false;
    ReadyFor ready;
    bool running = false;
  };
  std::map<WaitHandle, Watched> watched_;
  std::map<const void*, Ready> turns_;
  bool reading_ = false;
  bool wake_soon_ = false;
  int nested_calls_ = 0;
};

// An echo server behind a channel with a small window: each send takes at most kSendRoom bytes;
// each read of the connection brings one packet of the echo, which the listener may leave held.
// Every call but the plain getters runs the loop first or last, as libssh's do.
class EchoChannel final : public ssh::ChannelIo {
 public:
  static constexpr size_t kSendRoom = 1500;
  static constexpr size_t kPacket = 16384;

  explicit EchoChannel(NestingLoop& loop) : loop_(loop) {
    loop_.read_connection = [this] { Deliver(); };
  }
  const std::string& Received() const { return received_; }

  ssh_session_struct* Connection() const override {
    return reinterpret_cast<ssh_session_struct*>(const_cast<char*>(&connection_));
  }
  void Listen(ssh::ChannelListener* listener) override { listener_ = listener; }
  size_t SendNow(const char* data, size_t len) override {
    const size_t sent = std::min(len, kSendRoom);
    received_.append(data, sent);
    echo_.append(data, sent);
    loop_.Run(0, true);  // the flush
    return sent;
  }
  size_t Held(bool) override {
    loop_.Run(0, true);
    return held_.size();
  }
  size_t ReadHeld(bool, char* into, size_t room) override {
    loop_.Run(0, true);
    const size_t n = std::min(room, held_.size());
    held_.copy(into, n);
    held_.erase(0, n);
    return n;
  }
  void SendEof() override {
    eof_in_ = true;
    loop_.Run(0, true);
  }
  void Close() override {}
  bool Ended() const override { return false; }
  std::optional<Error> Breach() const override { return std::nullopt; }

 private:
  void Deliver() {
    if (listener_ == nullptr) return;
    const size_t n = std::min(echo_.size(), kPacket);
    held_.append(echo_, 0, n);
    echo_.erase(0, n);
    if (!held_.empty()) held_.erase(0, listener_->OnOutput(false, held_.data(), held_.size()));
    if (eof_in_ && echo_.empty() && !eof_out_) {
      eof_out_ = true;
      listener_->OnEof();
    }
  }

  NestingLoop& loop_;
  ssh::ChannelListener* listener_ = nullptr;
  std::string received_;
  std::string echo_;
  std::string held_;
  bool eof_in_ = false;
  bool eof_out_ = false;
  char connection_ = 0;
};

std::string ReadAll(int fd) {
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

bool WriteAll(int fd, const std::string& data) {
  for (size_t at = 0; at < data.size();) {
    const ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// A reader at once keeps the socket writable; a late one makes the echo wait in the relay and
// the channel, to be taken from what the channel holds.
struct Case {
  const char* name;
  bool late_reader;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class RelayReentryTest : public ::testing::TestWithParam<Case> {};

TEST_P(RelayReentryTest, EveryByteOnceInOrder) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int ours = pair[0];
  ASSERT_TRUE(PrepareRelaySocket(pair[1]));
  std::string sent(1 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4096);

  NestingLoop loop;
  EchoChannel channel(loop);
  std::promise<void> written;
  auto writer = std::async(std::launch::async, [&] {
    const bool ok = WriteAll(ours, sent);
    shutdown(ours, SHUT_WR);
    written.set_value();
    return ok;
  });
  auto reader = std::async(std::launch::async, [&, late = GetParam().late_reader] {
    if (late) written.get_future().wait();
    return ReadAll(ours);
  });
  {
    Relay relay(channel, pair[1], loop);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!relay.Done() && std::chrono::steady_clock::now() < deadline) loop.Poll(10);
    EXPECT_TRUE(relay.Done());
    EXPECT_FALSE(relay.Failure());
  }
  // The relay closed its end: the reader sees the end of the stream whatever happened.
  ASSERT_EQ(reader.wait_for(30s), std::future_status::ready);
  const std::string back = reader.get();
  EXPECT_TRUE(writer.get());
  close(ours);
  EXPECT_GT(loop.NestedCalls(), 0);
  EXPECT_EQ(channel.Received().size(), sent.size());
  EXPECT_TRUE(channel.Received() == sent);
  EXPECT_EQ(back.size(), sent.size());
  EXPECT_TRUE(back == sent);
}

INSTANTIATE_TEST_SUITE_P(Readers, RelayReentryTest,
                         ::testing::Values(Case{"ReaderAtOnce", false}, Case{"ReaderLate", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::tunnel
