#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "base/error.hpp"
#include "base/wait_handle.hpp"

namespace vesk::net {

// What a call that never waits did: the bytes it moved, or nothing when the socket was not
// ready for it.
using IoResult = Result<std::optional<size_t>>;

// A connected TCP socket that never blocks, for an I/O loop to wait on; closed when it goes.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(WaitHandle handle) : handle_(handle) {}
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  ~TcpStream();

  WaitHandle Handle() const { return handle_; }
  bool Open() const { return handle_ != kNoWaitHandle; }
  // 0 bytes: the peer has finished sending.
  IoResult Read(char* into, size_t room);
  IoResult Write(const char* data, size_t len);
  void Close();
  // Hands the socket over to whoever closes it from now on.
  WaitHandle Release() { return std::exchange(handle_, kNoWaitHandle); }

 private:
  WaitHandle handle_ = kNoWaitHandle;
};

}  // namespace vesk::net
