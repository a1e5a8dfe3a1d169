#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/tcp_stream.hpp"

namespace vesk::net {

// Listening TCP sockets on one port, one per address, that never block.
class TcpListener {
 public:
  // `bind` empty: the loopback addresses, 127.0.0.1 and (where the system has IPv6) ::1; "*":
  // every address of both families; otherwise an address or a name, all it resolves to.
  static Result<TcpListener> Listen(const std::string& bind, uint16_t port);
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  ~TcpListener();

  const std::vector<WaitHandle>& Handles() const { return handles_; }
  // The port listened on: the one asked for, or the system's choice for port 0.
  uint16_t Port() const;
  // A connection waiting on one of Handles(), or nothing when none is.
  Result<std::optional<TcpStream>> Accept(WaitHandle handle);
  // Closes every socket at once: the port is free again.
  void Close();

 private:
  TcpListener() = default;
  std::vector<WaitHandle> handles_;
};

}  // namespace vesk::net
