// The relay between a direct-tcpip channel of a real sshd and a socket pair: bytes both ways at
// once without a deadlock, and each way's end passed on while the other goes on.
#include "tunnel/relay.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "console/test_console.hpp"
#include "ssh/channel_loop.hpp"
#include "ssh/client.hpp"
#include "support/ssh/forward_peers.hpp"
#include "support/ssh/keys.hpp"
#include "support/ssh/sshd.hpp"
#include "support/temp_home.hpp"

namespace vesk::tunnel {
namespace {

using namespace std::chrono_literals;

// One TCP connection on 127.0.0.1, served by `serve` on a thread of its own.
class OneConnectionServer {
 public:
  explicit OneConnectionServer(std::function<void(int)> serve) : listener_(test::ListenOn(0, 1)) {
    if (listener_.Get() < 0) ADD_FAILURE() << "no listener";
    thread_ = std::thread([this, serve = std::move(serve)] {
      const int fd = accept(listener_.Get(), nullptr, nullptr);
      if (fd >= 0) serve(fd);
      if (fd >= 0) close(fd);
    });
  }
  ~OneConnectionServer() {
    shutdown(listener_.Get(), SHUT_RDWR);
    thread_.join();
  }
  int Port() const { return test::PortOf(listener_); }

 private:
  test::Fd listener_;
  std::thread thread_;
};

// Everything until the end of the stream.
std::string ReadAll(int fd) {
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// A key login to a local sshd, a direct-tcpip channel from it to `port`, and a relay between
// that channel and one end of a socket pair; the test has the other end. The loop runs on a
// thread of its own until the relay is done.
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const test::KeyFiles key = test::MakeKey(home_.Path(), "id", "ed25519");
    sshd_.Authorize(key.public_line);
    std::ofstream(home_.Path() + "/known_hosts")
        << "[127.0.0.1]:" << sshd_.Port() << " " << sshd_.HostKey() << "\n";
    conn_.ID = "r";
    conn_.Host = "127.0.0.1";
    conn_.Port = sshd_.Port();
    conn_.Username = sshd_.User();
    conn_.Auth.Type = "key";
    conn_.Auth.KeyPath = key.private_path;
  }

  // Relays to `port` until done; returns the relay's failure, if any.
  std::future<std::optional<Error>> Relay(int port) {
    auto client = ssh::Dial(console_.Prompter(), home_.Path() + "/known_hosts", nullptr, conn_);
    if (!client) {
      ADD_FAILURE() << client.error().Text();
      return {};
    }
    client_ = std::move(*client);
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ours_ = pair[0];
    EXPECT_TRUE(PrepareRelaySocket(pair[1]));
    return std::async(std::launch::async, [this, port, theirs = pair[1]] {
      ssh::ChannelLoop loop;
      loop.AddConnection(client_->Session());
      auto channel = client_->NewChannel();
      std::optional<Error> failure;
      if (!channel) return std::optional<Error>(channel.error());
      for (;;) {
        auto opened = channel->OpenForward("127.0.0.1", port);
        if (!opened) return std::optional<Error>(opened.error());
        if (*opened) break;
        loop.Poll(100);
      }
      {
        tunnel::Relay relay(*channel, theirs, loop);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!relay.Done() && std::chrono::steady_clock::now() < deadline) loop.Poll(100);
        if (!relay.Done()) failure = Error("the relay did not finish");
        if (relay.Failure()) failure = relay.Failure();
      }
      loop.RemoveConnection(client_->Session());
      return failure;
    });
  }

  test::TempDir home_;
  test::Sshd sshd_;
  test::TestConsole console_;
  model::Connection conn_;
  std::unique_ptr<ssh::Client> client_;
  int ours_ = -1;
};

// An echo server: what goes in comes back, both ways at once, several megabytes, which no
// buffer on the way holds whole: a relay that waited on one way would stall the other.
TEST_F(RelayTest, BothWaysAtOnceAndTheEndOfEach) {
  OneConnectionServer echo([](int fd) {
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
      if (!test::SendAll(fd, std::string_view(buf, static_cast<size_t>(n)))) return;
    }
    // Our end of the stream reached the server through the channel's EOF; it ends its own.
    shutdown(fd, SHUT_WR);
  });
  auto done = Relay(echo.Port());
  ASSERT_TRUE(done.valid());
  std::string sent(8 << 20, '\0');
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 4096);
  auto reader = std::async(std::launch::async, [this] { return ReadAll(ours_); });
  ASSERT_TRUE(test::SendAll(ours_, sent));
  shutdown(ours_, SHUT_WR);  // the half-close goes through; the answer still comes
  ASSERT_EQ(reader.wait_for(60s), std::future_status::ready);
  const std::string back = reader.get();
  EXPECT_EQ(back.size(), sent.size());
  EXPECT_TRUE(back == sent);
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  const auto failure = done.get();
  EXPECT_FALSE(failure) << failure->Text();
  close(ours_);
}

// The far end answers only after it has read everything, then closes: the answer and the end of
// the stream reach the socket.
TEST_F(RelayTest, TheFarEndsAnswerAfterOurEnd) {
  OneConnectionServer counter([](int fd) {
    const std::string got = ReadAll(fd);
    test::SendAll(fd, "got " + std::to_string(got.size()) + " bytes");
  });
  auto done = Relay(counter.Port());
  ASSERT_TRUE(done.valid());
  ASSERT_TRUE(test::SendAll(ours_, std::string(300000, 'x')));
  shutdown(ours_, SHUT_WR);
  EXPECT_EQ(ReadAll(ours_), "got 300000 bytes");
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(done.get());
  close(ours_);
}

}  // namespace
}  // namespace vesk::tunnel
