#include "tunnel/relay.hpp"

namespace vesk::tunnel {
namespace {

// What one read from the socket takes; the channel's packets are at most half of it.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

Relay::Relay(ssh::ChannelIo& channel, socket_t socket, ssh::EventLoop& loop, std::string early)
    : channel_(channel), socket_(socket), loop_(loop), to_channel_(std::move(early)) {
  channel_.Listen(this);
  loop_.WatchTurns(this, [this] { Turn(); });
  Rewatch();
}

Relay::~Relay() {
  loop_.UnwatchTurns(this);
  if (watching_) loop_.Unwatch(static_cast<WaitHandle>(socket_));
  channel_.Listen(nullptr);
  CloseRelaySocket(socket_);
}

bool Relay::Done() const {
  return gone_ || (eof_sent_ && socket_shut_);
}

size_t Relay::OnOutput(bool, const char* data, size_t len) {
  // Nobody takes them any more.
  if (gone_) return len;
  // Bytes already waiting go first; these stay with the channel meanwhile.
  if (!to_socket_.empty()) {
    channel_holds_ = true;
    return 0;
  }
  const SocketIo io = SendSome(socket_, data, len);
  if (io.state == SocketIo::State::kEnded || io.state == SocketIo::State::kFailed) {
    Broke(io.state, "写入");
    return len;
  }
  if (io.bytes < len) channel_holds_ = true;
  return io.bytes;
}

void Relay::OnSocket(bool readable, bool writable) {
  if (in_socket_) return;
  in_socket_ = true;
  if (writable) FlushToSocket();
  // While a connection inside logs in, its blocking waits run the loop's handles but not its
  // turns: bytes the window had no room for go here too, once it has.
  SendToChannel();
  if (readable) ReadSocket();
  in_socket_ = false;
}

// After each turn of the loop, outside any of libssh's callbacks: asking the channel what it
// holds may run the connection.
void Relay::Turn() {
  if (!gone_ && !in_socket_) {
    // A write to the channel, or a read of it, may poll the loop (libssh flushes that way),
    // which must not run the socket's callback on bytes this has not settled yet.
    in_socket_ = true;
    SendToChannel();
    PullHeld();
    PassEnds();
    // The window's news, or the channel's bytes, may come inside any call of the turn, with
    // nothing left to wake the loop.
    if (!gone_ && (!to_channel_.empty() || channel_holds_)) loop_.WakeSoon();
    in_socket_ = false;
  }
  Rewatch();
}

void Relay::ReadSocket() {
  if (gone_ || socket_ended_ || !to_channel_.empty()) return;
  to_channel_.resize(kChunk);
  const SocketIo io = ReceiveSome(socket_, to_channel_.data(), to_channel_.size());
  to_channel_.resize(io.bytes);
  switch (io.state) {
    case SocketIo::State::kMoved:
      SendToChannel();
      break;
    case SocketIo::State::kWouldBlock:
      break;
    case SocketIo::State::kEnded:
      socket_ended_ = true;
      break;
    case SocketIo::State::kFailed:
      Broke(io.state, "读取");
      break;
  }
}

void Relay::SendToChannel() {
  if (to_channel_.empty()) return;
  to_channel_.erase(0, channel_.SendNow(to_channel_.data(), to_channel_.size()));
}

void Relay::FlushToSocket() {
  if (gone_ || to_socket_.empty()) return;
  const SocketIo io = SendSome(socket_, to_socket_.data(), to_socket_.size());
  if (io.state == SocketIo::State::kEnded || io.state == SocketIo::State::kFailed) {
    Broke(io.state, "写入");
    return;
  }
  to_socket_.erase(0, io.bytes);
}

void Relay::PullHeld() {
  if (!channel_holds_ || !to_socket_.empty()) return;
  // All of it at once: every read grants the peer a whole window again, whatever the channel
  // still holds, so reading piecemeal would let it pile up there.
  const size_t held = channel_.Held(false);
  channel_holds_ = false;
  if (held == 0) return;
  to_socket_.resize(held);
  to_socket_.resize(channel_.ReadHeld(false, to_socket_.data(), held));
  FlushToSocket();
}

void Relay::PassEnds() {
  if (socket_ended_ && !eof_sent_ && to_channel_.empty()) {
    channel_.SendEof();
    eof_sent_ = true;
  }
  const bool delivered = to_socket_.empty() && !channel_holds_;
  if (!socket_shut_ && delivered && peer_eof_) {
    ShutdownSending(socket_);
    socket_shut_ = true;
  }
  // A channel closed, or its connection lost, sends nothing more: once what it sent is
  // delivered, the socket's peer reads the end.
  if (delivered && channel_.Ended()) {
    if (!socket_shut_) ShutdownSending(socket_);
    socket_shut_ = true;
    gone_ = true;
  }
}

void Relay::Broke(SocketIo::State state, std::string_view what) {
  if (state == SocketIo::State::kFailed) {
    failure_ = Error(Format("本地连接%s失败", what));
  }
  gone_ = true;
}

void Relay::Rewatch() {
  const bool read = !gone_ && !socket_ended_ && to_channel_.empty();
  const bool write = !gone_ && !to_socket_.empty();
  if (watching_ && read == want_read_ && write == want_write_) return;
  want_read_ = read;
  want_write_ = write;
  if (!read && !write) {
    if (watching_) loop_.Unwatch(static_cast<WaitHandle>(socket_));
    watching_ = false;
    return;
  }
  loop_.WatchBoth(static_cast<WaitHandle>(socket_), read, write,
                  [this](bool readable, bool writable) { OnSocket(readable, writable); });
  watching_ = true;
}

Result<agent::AgentSocketPair> NewRelayedPair(socket_t agent::AgentSocketPair::*relayed) {
  auto pair = agent::NewAgentSocketPair();
  if (!pair) return Fail(pair.error());
  if (auto ready = PrepareRelaySocket((*pair).*relayed); !ready) {
    agent::CloseAgentSocket(pair->ours);
    agent::CloseAgentSocket(pair->library);
    return Fail(ready.error());
  }
  return pair;
}

}  // namespace vesk::tunnel
