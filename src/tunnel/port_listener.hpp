#pragma once

#include <functional>

#include "net/tcp_listener.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::tunnel {

// A local listener in the loop: every connection it accepts goes to `accepted`.
class PortListener {
 public:
  using Accepted = std::function<void(net::TcpStream)>;

  PortListener(net::TcpListener listener, ssh::EventLoop& loop, Accepted accepted);
  PortListener(const PortListener&) = delete;
  PortListener& operator=(const PortListener&) = delete;
  // Leaves the loop and closes: the port is free again.
  ~PortListener();

 private:
  void AcceptAll(WaitHandle handle);

  net::TcpListener listener_;
  ssh::EventLoop& loop_;
  Accepted accepted_;
};

}  // namespace vesk::tunnel
