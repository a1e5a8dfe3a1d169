#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/tcp_stream.hpp"
#include "net/tcp_dial_system.hpp"

namespace vesk::net {

// A TCP connection on its way, without waiting: each address the name has is tried in turn.
class TcpConnect {
 public:
  // Resolves `host` (the system's resolver, which may wait) and starts on its first address.
  static Result<TcpConnect> Start(const std::string& host, uint16_t port);

  // Becomes writable when the current attempt is decided.
  WaitHandle Handle() const { return attempt_.Handle(); }
  // Once Handle() is writable: the stream when connected, nothing while the next address is
  // tried (Handle() then changes), or why no address could be reached.
  Result<std::optional<TcpStream>> Continue();

 private:
  explicit TcpConnect(std::vector<net::TcpAddress> addresses)
      : addresses_(std::move(addresses)) {}
  // Starts on the next address that accepts a start; false when none is left.
  bool StartNext();

  std::vector<net::TcpAddress> addresses_;
  size_t next_ = 0;
  TcpStream attempt_;
  Error last_{"没有可用的地址"};
};

}  // namespace vesk::net
