#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "net/tcp_dial.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::tunnel {

// Connections to the targets of remote forwards, made off the loop: name resolution and a
// silent target may take seconds, and the loop carries the shell and every other forward. Each
// dial runs on a thread of its own; one that ends after the object is gone closes its socket.
class TargetDials {
 public:
  using Id = uint64_t;
  // Called from the loop with how dial `id` ended; the socket is the callee's.
  using Dialed = std::function<void(Id id, Result<net::TcpSocket> socket)>;

  TargetDials(ssh::EventLoop& loop, Dialed dialed);
  TargetDials(const TargetDials&) = delete;
  TargetDials& operator=(const TargetDials&) = delete;
  ~TargetDials();

  // Nothing when too many dials are under way already (a peer may open channels without end)
  // or none can start.
  std::optional<Id> Start(std::string host, uint16_t port);

 private:
  struct Shared;

  void Collect();

  ssh::EventLoop& loop_;
  Dialed dialed_;
  std::shared_ptr<Shared> shared_;  // from the first dial on
  size_t pending_ = 0;
  Id next_ = 0;
};

}  // namespace vesk::tunnel
