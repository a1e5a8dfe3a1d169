#include "console/feed_windows.hpp"

#include <io.h>
#include <ws2tcpip.h>

#include <string>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "console/keys.hpp"
#include "console/loopback_pair_windows.hpp"

namespace vesk::console {
namespace {

Error SocketError(const char* op) {
  return SystemError(::WSAGetLastError(), op);
}

bool SendAll(SOCKET s, const char* data, DWORD len) {
  while (len > 0) {
    const int n = ::send(s, data, static_cast<int>(len), 0);
    if (n == SOCKET_ERROR) return false;
    data += n;
    len -= static_cast<DWORD>(n);
  }
  return true;
}

}  // namespace

Result<std::unique_ptr<ConsoleFeed>> ConsoleFeed::Start(int fd) {
  std::unique_ptr<ConsoleFeed> feed(new ConsoleFeed());
  feed->fd_ = fd;
  feed->input_ = OsHandle(fd);
  WSADATA data;
  if (const int code = ::WSAStartup(MAKEWORD(2, 2), &data); code != 0) {
    return Fail(SystemError(static_cast<DWORD>(code), "WSAStartup"));
  }
  feed->winsock_ = true;  // from here on the destructor cleans up
  if (auto paired = ConnectedPair(feed->reader_, feed->writer_); !paired) {
    return Fail(paired.error());
  }
  u_long non_blocking = 1;
  if (::ioctlsocket(feed->reader_, FIONBIO, &non_blocking) != 0) {
    return Fail(SocketError("ioctlsocket"));
  }
  feed->stop_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (feed->stop_ == nullptr) return Fail(SystemError(::GetLastError(), "CreateEvent"));
  feed->thread_ = ::CreateThread(nullptr, 0, Run, feed.get(), 0, nullptr);
  if (feed->thread_ == nullptr) return Fail(SystemError(::GetLastError(), "CreateThread"));
  return feed;
}

ConsoleFeed::~ConsoleFeed() {
  if (thread_ != nullptr) {
    ::SetEvent(stop_);
    // A send waiting for room fails once the receiving end is gone.
    ::closesocket(reader_);
    reader_ = INVALID_SOCKET;
    // A read that waits for a key stops only when cancelled; the thread may just be about to
    // start one, so cancel until it is gone.
    while (::WaitForSingleObject(thread_, 20) == WAIT_TIMEOUT) ::CancelSynchronousIo(thread_);
    ::CloseHandle(thread_);
  }
  if (stop_ != nullptr) ::CloseHandle(stop_);
  if (reader_ != INVALID_SOCKET) ::closesocket(reader_);
  if (writer_ != INVALID_SOCKET) ::closesocket(writer_);
  if (winsock_) ::WSACleanup();
}

DWORD WINAPI ConsoleFeed::Run(void* self) {
  static_cast<ConsoleFeed*>(self)->Feed();
  return 0;
}

bool ConsoleFeed::Stopping() const {
  return ::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0;
}

void ConsoleFeed::Feed() {
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(input_, &mode) != 0;
  ConsoleKeys keys(fd_);
  std::string bytes;
  char buf[16384];
  while (!Stopping()) {
    bool ok = true;
    if (console) {
      // Waited on first, so that stopping does not depend on cancelling a read.
      const HANDLE waits[] = {stop_, input_};
      if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
      auto read = keys.ReadNow(sizeof buf);
      ok = read.has_value();
      if (ok) bytes = std::move(read->bytes);
      if (ok && bytes.empty()) continue;  // a key released, a window resized
    } else {
      DWORD n = 0;
      ok = ::ReadFile(input_, buf, sizeof buf, &n, nullptr) != 0 && n > 0;
      bytes.assign(buf, n);
    }
    if (Stopping()) return;
    if (!ok) {
      // The end of the input, or an input that went away: the reader sees the end.
      ::shutdown(writer_, SD_SEND);
      return;
    }
    if (!SendAll(writer_, bytes.data(), static_cast<DWORD>(bytes.size()))) return;
  }
}

}  // namespace vesk::console
