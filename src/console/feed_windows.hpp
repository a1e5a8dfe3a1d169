#pragma once

// Windows only.
#include <winsock2.h>
// windows.h after winsock2.h, or it brings in the old winsock.h.
#include <windows.h>

#include <memory>

#include "base/error.hpp"

namespace vesk::console {

// Carries the keys typed on the console behind `fd` (see ConsoleKeys), or the bytes
// of any other readable file unchanged, to a loopback socket, for a loop that can wait on
// sockets only. The end of the input shuts the sending side down, so the socket's reader sees
// the end too.
class ConsoleFeed {
 public:
  static Result<std::unique_ptr<ConsoleFeed>> Start(int fd);
  ConsoleFeed(const ConsoleFeed&) = delete;
  ConsoleFeed& operator=(const ConsoleFeed&) = delete;
  // Stops the reading thread; nothing more is read from the input.
  ~ConsoleFeed();

  // The receiving end, non-blocking.
  SOCKET Socket() const { return reader_; }

 private:
  ConsoleFeed() = default;
  static DWORD WINAPI Run(void* self);
  void Feed();
  bool Stopping() const;

  int fd_ = -1;
  HANDLE input_ = nullptr;
  SOCKET reader_ = INVALID_SOCKET;
  SOCKET writer_ = INVALID_SOCKET;
  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  bool winsock_ = false;
};

}  // namespace vesk::console
