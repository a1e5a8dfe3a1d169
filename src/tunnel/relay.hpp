#pragma once

#include <libssh/libssh.h>

#include <optional>
#include <string>

#include "agent/transport.hpp"
#include "base/error.hpp"
#include "ssh/channel_io.hpp"
#include "ssh/event_loop.hpp"
#include "tunnel/socket_io.hpp"

namespace vesk::tunnel {

// Copies bytes both ways between a channel and a connected socket, inside `loop`, never waiting.
// Each way is held back by its reader: bytes the socket has no room for stay with the channel,
// whose window then holds the peer back; bytes the channel's window has no room for leave the
// socket unread. An end of stream either way is passed on as one (an EOF on the channel, a
// shutdown of the socket's sending side), and the other way goes on until it ends too. The
// channel's connection is in the loop already; the relay only listens to the channel.
class Relay : private ssh::ChannelListener {
 public:
  // Takes over `socket` (closed when the relay goes) and starts at once; `early` goes to the
  // channel before anything the socket brings (what a SOCKS client sent behind its request).
  // The channel and the loop outlive the relay.
  Relay(ssh::ChannelIo& channel, socket_t socket, ssh::EventLoop& loop, std::string early = {});
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;
  ~Relay() override;

  // Both ways have ended, or one side is gone: nothing more will be copied.
  bool Done() const;
  // Why the socket stopped short, when it did.
  const std::optional<Error>& Failure() const { return failure_; }

 private:
  size_t OnOutput(bool to_err, const char* data, size_t len) override;
  void OnEof() override { peer_eof_ = true; }

  void OnSocket(bool readable, bool writable);
  void Turn();
  void ReadSocket();
  void SendToChannel();
  void FlushToSocket();
  void PullHeld();
  void PassEnds();
  void Rewatch();
  void Broke(SocketIo::State state, std::string_view what);

  ssh::ChannelIo& channel_;
  socket_t socket_;
  ssh::EventLoop& loop_;
  std::string to_socket_;       // read from the channel, not yet taken by the socket
  // The channel kept bytes the socket had no room for, or got them before anyone listened.
  bool channel_holds_ = true;
  std::string to_channel_;      // read from the socket, not yet in the channel's window
  bool socket_ended_ = false;   // the socket's stream ended (or broke)
  bool eof_sent_ = false;       // ... and the channel was told
  bool peer_eof_ = false;       // the channel's peer sends nothing more
  bool socket_shut_ = false;    // ... and the socket's peer was told
  bool gone_ = false;           // one side is gone for good
  bool in_socket_ = false;      // a nested poll must not run the relay's work again
  bool watching_ = false;
  bool want_read_ = false;
  bool want_write_ = false;
  std::optional<Error> failure_;
};

// A connected socket pair whose `relayed` end is ready for a relay.
Result<agent::AgentSocketPair> NewRelayedPair(socket_t agent::AgentSocketPair::*relayed);

}  // namespace vesk::tunnel
