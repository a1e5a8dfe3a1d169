/*
 * Runs TcpListener and TcpStream over real loopback sockets, with client and server in a single
 * thread. Listeners ask for port 0, so the system picks a free one, which the tests read back
 * through Port(). The helpers wait with poll before they accept or read. The tests check which
 * addresses get bound, how failures are worded, and that a port can be used again after a
 * connection on it has closed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "net/tcp_listener.hpp"

namespace vesk::net {
namespace {

// Waits for the handle by a deadline, so that a socket that never becomes ready fails the test.
bool WaitFor(WaitHandle handle, short events) {
  pollfd p{static_cast<int>(handle), events, 0};
  // Ten seconds at most. A timeout gives 0 and an error -1, so both count as not ready.
  return poll(&p, 1, 10000) == 1;
}

std::string LocalAddress(WaitHandle handle) {
  // Large enough for an IPv4 or an IPv6 address; the family filled in by getsockname decides how
  // it is read.
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  getsockname(static_cast<int>(handle), reinterpret_cast<sockaddr*>(&local), &len);
  char text[INET6_ADDRSTRLEN] = {};
  if (local.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&local)->sin_addr, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
  }
  return text;
}

// A client's connection of the test's own, blocking.
TcpStream Connected(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The system completes the connection as soon as it is queued on the listening socket, so this
  // returns before the test calls Accept.
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  return TcpStream(fd);
}

TcpStream Accepted(TcpListener& listener) {
  for (;;) {
    // A listener may hold one socket per address family, and the client reaches only the IPv4 one.
    // A handle that stays quiet is passed over once its wait runs out.
    for (const WaitHandle h : listener.Handles()) {
      if (!WaitFor(h, POLLIN)) continue;
      auto accepted = listener.Accept(h);
      EXPECT_TRUE(accepted.has_value()) << accepted.error().Text();
      // The outer check is for an error, the inner one for an accept that yielded no connection,
      // after which the loop tries again.
      if (accepted && *accepted) return std::move(**accepted);
    }
  }
}

std::string ReadToEnd(TcpStream& stream) {
  std::string all;
  char buf[4096];
  for (;;) {
    EXPECT_TRUE(WaitFor(stream.Handle(), POLLIN));
    auto n = stream.Read(buf, sizeof buf);
    EXPECT_TRUE(n.has_value());
    // Zero bytes is the end of the stream. An empty optional does not compare equal to 0, so a
    // read that found nothing yet goes round again.
    if (!n.has_value() || *n == 0u) return all;
    if (*n) all.append(buf, **n);
  }
}

TEST(TcpListenerTest, BindsLoopbackUnlessToldOtherwise) {
  struct Case {
    std::string bind;
    std::vector<std::string> allowed;
  };
  for (const Case& c : {Case{"", {"127.0.0.1", "::1"}}, Case{"*", {"0.0.0.0", "::"}},
                        Case{"0.0.0.0", {"0.0.0.0"}}, Case{"127.0.0.1", {"127.0.0.1"}}}) {
    auto listener = TcpListener::Listen(c.bind, 0);
    ASSERT_TRUE(listener.has_value()) << c.bind << ": " << listener.error().Text();
    ASSERT_FALSE(listener->Handles().empty());
    // The IPv4 address has to come first. The others need only be in the allowed list, so a
    // machine without IPv6 passes too.
    EXPECT_EQ(LocalAddress(listener->Handles().front()), c.allowed.front()) << c.bind;
    for (const WaitHandle h : listener->Handles()) {
      EXPECT_NE(std::ranges::find(c.allowed, LocalAddress(h)), c.allowed.end()) << c.bind;
    }
  }
}

TEST(TcpListenerTest, PortInUseIsTold) {
  auto first = TcpListener::Listen("", 0);
  ASSERT_TRUE(first.has_value());
  // The first listener is still open and holds the port.
  auto second = TcpListener::Listen("", first->Port());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Text(), "端口已被占用");
  // Taken on every address is taken on one of the loopback ones.
  auto all = TcpListener::Listen("*", 0);
  ASSERT_TRUE(all.has_value());
  EXPECT_FALSE(TcpListener::Listen("", all->Port()).has_value());
}

TEST(TcpListenerTest, UnknownBindAddressIsTold) {
  // The .invalid domain is reserved and never resolves. Only the start of the message is looked
  // for, as the rest may vary.
  auto listener = TcpListener::Listen("no-such-host.invalid", 0);
  ASSERT_FALSE(listener.has_value());
  EXPECT_NE(listener.error().Text().find("解析监听地址失败"), std::string::npos);
}

// Both ends close after carrying bytes, the listener's side first (its connection then waits in
// TIME_WAIT), and the port is free for the next run at once.
TEST(TcpStreamTest, CarriesBytesBothWaysAndFreesThePort) {
  auto listener = TcpListener::Listen("", 0);
  ASSERT_TRUE(listener.has_value());
  // Kept for listening again after the listener has closed.
  const uint16_t port = listener->Port();
  TcpStream client = Connected(port);
  TcpStream server = Accepted(*listener);

  ASSERT_EQ(client.Write("ping", 4).value(), 4u);
  // Ends the client's sending side only. Without it the server's ReadToEnd would see no end of
  // stream and run into the poll deadline.
  shutdown(static_cast<int>(client.Handle()), SHUT_WR);
  EXPECT_EQ(ReadToEnd(server), "ping");
  // Half closed: the other way still works.
  ASSERT_EQ(server.Write("pong", 4).value(), 4u);
  // Closing gives the client its end of stream after "pong", and makes this the side that closes
  // first.
  server.Close();
  EXPECT_EQ(ReadToEnd(client), "pong");
  client.Close();

  listener->Close();
  auto again = TcpListener::Listen("", port);
  EXPECT_TRUE(again.has_value()) << again.error().Text();
}

}  // namespace
}  // namespace vesk::net
