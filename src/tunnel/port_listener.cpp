#include "tunnel/port_listener.hpp"

namespace vesk::tunnel {
namespace {

// Per wake: a burst of clients is taken in one go, without starving the rest of the loop.
constexpr int kAcceptsPerTurn = 64;

}  // namespace

PortListener::PortListener(net::TcpListener listener, ssh::EventLoop& loop,
                           Accepted accepted)
    : listener_(std::move(listener)), loop_(loop), accepted_(std::move(accepted)) {
  for (const WaitHandle handle : listener_.Handles()) {
    loop_.Watch(handle, false, [this, handle] { AcceptAll(handle); });
  }
}

PortListener::~PortListener() {
  for (const WaitHandle handle : listener_.Handles()) loop_.Unwatch(handle);
}

void PortListener::AcceptAll(WaitHandle handle) {
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    auto accepted = listener_.Accept(handle);
    // Out of descriptors, say: the clients wait in the backlog until some are free.
    if (!accepted || !*accepted) return;
    accepted_(std::move(**accepted));
  }
}

}  // namespace vesk::tunnel
