/*
 * Runs DialTcp and CloseSocket against a real listening socket on the loopback address. A test
 * dials the port of its Listener, then accepts the other end to watch data and closing from the
 * peer's side. The system completes the handshake from the listen backlog, so DialTcp can return
 * before Accept is called and one thread is enough.
 */
#include <winsock2.h>
// ws2tcpip.h needs winsock2.h first.
#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include "net/tcp_dial.hpp"

namespace vesk::net {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 with a port of the system's choice.
class Listener {
 public:
  Listener() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    s_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(s_, 4);
    // The port was left at 0, so bind chose one and getsockname has to report it.
    int len = sizeof addr;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = std::to_string(ntohs(addr.sin_port));
  }
  ~Listener() {
    if (s_ != INVALID_SOCKET) ::closesocket(s_);
  }
  void Close() {
    ::closesocket(s_);
    // Keeps the destructor from closing the same handle value twice, as the system may have given
    // it to another socket by then.
    s_ = INVALID_SOCKET;
  }
  SOCKET Accept() const { return ::accept(s_, nullptr, nullptr); }
  const std::string& Port() const { return port_; }

 private:
  SOCKET s_ = INVALID_SOCKET;
  std::string port_;
};

TEST(DialTcp, ConnectsWithKeepAliveAndCloses) {
  Listener listener;
  auto dialed = DialTcp("127.0.0.1", listener.Port(), 5s, 30s);
  ASSERT_TRUE(dialed.has_value()) << dialed.error().Text();
  const SOCKET peer = listener.Accept();
  ASSERT_NE(peer, INVALID_SOCKET);
  const SOCKET s = static_cast<SOCKET>(dialed->fd);
  BOOL keep_alive = FALSE;
  int len = sizeof keep_alive;
  ::getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&keep_alive), &len);
  EXPECT_TRUE(keep_alive);
  ASSERT_EQ(::send(s, "hi", 2, 0), 2);  // blocking again after the connect
  char buf[4];
  EXPECT_EQ(::recv(peer, buf, sizeof buf, 0), 2);

  CloseSocket(*dialed);
  EXPECT_EQ(::recv(peer, buf, sizeof buf, 0), 0);  // the peer sees the end
  ::closesocket(peer);
}

TEST(DialTcp, RefusedPortFails) {
  Listener listener;
  const std::string port = listener.Port();
  // The port was just in use here, so it is valid but no longer has a listener.
  listener.Close();
  auto dialed = DialTcp("127.0.0.1", port, 5s, 30s);
  ASSERT_FALSE(dialed.has_value());
  EXPECT_EQ(dialed.error().Text(), "连接被拒绝");
}

TEST(DialTcp, CloseLeavesAReusedHandleAlone) {
  Listener listener;
  auto dialed = DialTcp("localhost", listener.Port(), 5s, 30s);
  ASSERT_TRUE(dialed.has_value()) << dialed.error().Text();
  const SOCKET peer = listener.Accept();
  TcpSocket stale = *dialed;
  // Flipping one bit guarantees a mismatch with the real identity. The send below succeeds only if
  // CloseSocket left the handle open.
  stale.identity ^= 1;  // as if the handle now named another socket
  CloseSocket(stale);
  EXPECT_EQ(::send(static_cast<SOCKET>(dialed->fd), "x", 1, 0), 1);
  CloseSocket(*dialed);
  ::closesocket(peer);
}

}  // namespace
}  // namespace vesk::net
