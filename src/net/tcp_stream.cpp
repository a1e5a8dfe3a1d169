#include "net/tcp_stream.hpp"

#include <utility>

#include "net/socket_system.hpp"

namespace vesk::net {

TcpStream::TcpStream(TcpStream&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoWaitHandle)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoWaitHandle);
  }
  return *this;
}

TcpStream::~TcpStream() {
  Close();
}

IoResult TcpStream::Read(char* into, size_t room) {
  return Receive(handle_, into, room);
}

IoResult TcpStream::Write(const char* data, size_t len) {
  return Send(handle_, data, len);
}

void TcpStream::Close() {
  if (handle_ != kNoWaitHandle) CloseSocketHandle(std::exchange(handle_, kNoWaitHandle));
}

}  // namespace vesk::net
