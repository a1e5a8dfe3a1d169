/*
 * Wakes a waiting loop through a connected socket pair: a byte from Raise keeps the reading end
 * readable until Clear has received everything. Each object holds one Winsock startup, taken in
 * Open and given back by the destructor.
 */
#include "base/wide_windows.hpp"
#include "console/loopback_pair_windows.hpp"
#include "console/wake_signal.hpp"

namespace vesk::console {
namespace {

SOCKET SocketOf(WaitHandle handle) {
  return static_cast<SOCKET>(handle);
}

}  // namespace

Result<std::unique_ptr<WakeSignal>> WakeSignal::Open() {
  WSADATA data;
  if (const int code = ::WSAStartup(MAKEWORD(2, 2), &data); code != 0) {
    return Fail(SystemError(static_cast<DWORD>(code), "WSAStartup"));
  }
  // Created only once WSAStartup has succeeded, because the destructor's WSACleanup must pair with
  // a successful startup.
  std::unique_ptr<WakeSignal> wake(new WakeSignal());
  SOCKET reader = INVALID_SOCKET;
  SOCKET writer = INVALID_SOCKET;
  Result<void> paired = ConnectedPair(reader, writer);
  // Set before any failure, so that the destructor closes what was opened and ends Winsock.
  wake->read_ = static_cast<WaitHandle>(reader);
  wake->write_ = static_cast<WaitHandle>(writer);
  if (!paired) return Fail(paired.error());
  // Without this, Raise could wait on a full socket and Clear would block in recv after taking the
  // last byte.
  u_long non_blocking = 1;
  if (::ioctlsocket(reader, FIONBIO, &non_blocking) != 0 ||
      ::ioctlsocket(writer, FIONBIO, &non_blocking) != 0) {
    return Fail(SystemError(::WSAGetLastError(), "ioctlsocket"));
  }
  return wake;
}

WakeSignal::~WakeSignal() {
  for (const WaitHandle socket : {read_, write_}) {
    if (SocketOf(socket) != INVALID_SOCKET) ::closesocket(SocketOf(socket));
  }
  ::WSACleanup();
}

WaitHandle WakeSignal::Handle() const {
  return read_;
}

void WakeSignal::Raise() {
  ::send(SocketOf(write_), "w", 1, 0);  // a full socket already means "wake up"
}

void WakeSignal::Clear() {
  char buf[64];
  while (::recv(SocketOf(read_), buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace vesk::console
