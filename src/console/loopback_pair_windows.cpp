/*
 * Makes a connected pair of TCP sockets through a listener that lives only for the call. The
 * client connects first, then connections are accepted until one comes from the client's own
 * address. The first step that fails decides the error returned.
 */
#include "console/loopback_pair_windows.hpp"

#include <ws2tcpip.h>

#include "base/wide_windows.hpp"

namespace vesk::console {
namespace {

Error SocketError(const char* op) {
  return SystemError(::WSAGetLastError(), op);
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

// Another local process may connect to the short-lived listener too: only the connection whose
// peer is our own client socket is taken.
Result<void> ConnectedPair(SOCKET& reader, SOCKET& writer) {
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return Fail(SocketError("socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  Result<void> result;
  // The zeroed port makes bind pick a free one; getsockname writes it back into addr, where
  // connect needs it.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    result = Fail(SocketError("listen"));
  } else if ((writer = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) == INVALID_SOCKET ||
             ::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    result = Fail(SocketError("connect"));
  } else {
    sockaddr_in own{};
    len = sizeof own;
    ::getsockname(writer, reinterpret_cast<sockaddr*>(&own), &len);
    for (;;) {
      sockaddr_in peer{};
      len = sizeof peer;
      reader = ::accept(listener, reinterpret_cast<sockaddr*>(&peer), &len);
      if (reader == INVALID_SOCKET) {
        result = Fail(SocketError("accept"));
        break;
      }
      // With our client on port 50001, a peer on port 50002 is closed and accept runs again;
      // connect has already succeeded, so our connection is in the queue.
      if (SameAddress(peer, own)) break;
      ::closesocket(reader);
      reader = INVALID_SOCKET;
    }
  }
  ::closesocket(listener);
  return result;
}

}  // namespace vesk::console
