#include "tunnel/channel_relay.hpp"

#include <algorithm>

namespace vesk::tunnel {
namespace {

// One SSH packet's worth: big enough for bulk copies, small enough to keep per connection.
constexpr size_t kChunk = 32 * 1024;

}  // namespace

ChannelRelay::ChannelRelay(ssh::Channel channel, net::TcpStream socket,
                           ssh::EventLoop& loop, std::string early)
    : channel_(std::move(channel)),
      socket_(std::move(socket)),
      loop_(loop),
      to_channel_(std::move(early)) {
  channel_.Listen(this);
  // The channel may already hold bytes that came before anyone listened.
  held_ = true;
  Turn();
}

ChannelRelay::~ChannelRelay() {
  channel_.Listen(nullptr);
  if (watching_ != Watching::kNone) loop_.Unwatch(socket_.Handle());
}

size_t ChannelRelay::OnOutput(bool /*to_err*/, const char* data, size_t len) {
  if (finished_ || !to_socket_.empty() || held_) {
    held_ = true;
    return 0;
  }
  auto written = socket_.Write(data, len);
  if (!written) {
    Finish();
    return 0;
  }
  const size_t took = written->value_or(0);
  // The rest of this one packet is kept here, so that the channel's window stays closed
  // until the socket has caught up.
  to_socket_.assign(data + took, len - took);
  Watch();
  return len;
}

void ChannelRelay::OnEof() {
  channel_ended_ = true;
  PassChannelEof();
}

void ChannelRelay::OnClose() {
  channel_closed_ = true;
  channel_ended_ = true;
  PassChannelEof();
}

void ChannelRelay::OnSocketReady() {
  if (busy_ || finished_) return;
  busy_ = true;
  WriteSocket();
  if (!finished_) ReadSocket();
  busy_ = false;
  Watch();
}

void ChannelRelay::Turn() {
  if (busy_ || finished_) return;
  busy_ = true;
  SendToChannel();
  if (!finished_) WriteSocket();
  busy_ = false;
  Watch();
}

bool ChannelRelay::WaitsOnChannel() const {
  return !finished_ && (!to_channel_.empty() || held_ || (!socket_ended_ && channel_.Room() == 0));
}

void ChannelRelay::ReadSocket() {
  if (socket_ended_ || !to_channel_.empty() || channel_.Room() == 0) return;
  char buf[kChunk];
  auto n = socket_.Read(buf, std::min(sizeof buf, channel_.Room()));
  if (!n) {
    // A reset: the channel's peer is told by the channel's end.
    Finish();
    return;
  }
  if (!*n) return;
  if (**n == 0) {
    socket_ended_ = true;
  } else {
    to_channel_.assign(buf, **n);
  }
  SendToChannel();
}

void ChannelRelay::SendToChannel() {
  if (channel_.Ended()) {
    channel_closed_ = true;
    channel_ended_ = true;
  }
  if (channel_closed_) {
    to_channel_.clear();
  } else if (!to_channel_.empty()) {
    to_channel_.erase(0, channel_.SendNow(to_channel_.data(), to_channel_.size()));
  }
  if (socket_ended_ && to_channel_.empty() && !eof_sent_) {
    eof_sent_ = true;
    if (!channel_closed_) channel_.SendEof();
  }
  PassChannelEof();
}

void ChannelRelay::WriteSocket() {
  while (!finished_) {
    if (to_socket_.empty()) TakeHeld();
    if (to_socket_.empty()) break;
    auto n = socket_.Write(to_socket_.data(), to_socket_.size());
    if (!n) {
      Finish();
      return;
    }
    if (!*n) break;
    to_socket_.erase(0, **n);
  }
  PassChannelEof();
}

void ChannelRelay::TakeHeld() {
  if (!held_) return;
  const size_t held = channel_.Held(false);
  if (held == 0) {
    held_ = false;
    return;
  }
  to_socket_.resize(std::min(held, kChunk));
  to_socket_.resize(channel_.ReadHeld(false, to_socket_.data(), to_socket_.size()));
}

void ChannelRelay::PassChannelEof() {
  if (finished_) return;
  if (channel_ended_ && !socket_shut_ && to_socket_.empty() && !held_) {
    socket_shut_ = true;
    socket_.ShutdownWrite();
  }
  // Done both ways, or the channel is gone and took the rest of its way with it.
  if ((socket_shut_ && eof_sent_) || (channel_closed_ && socket_shut_)) Finish();
}

void ChannelRelay::Watch() {
  if (finished_) return;
  const bool read = !socket_ended_ && to_channel_.empty() && channel_.Room() > 0;
  // Bytes the channel keeps are taken once the socket has room: that wakes the loop, where
  // nothing on the connection may.
  const bool write = !to_socket_.empty() || held_;
  const Watching wanted = read && write ? Watching::kBoth
                          : read        ? Watching::kRead
                          : write       ? Watching::kWrite
                                        : Watching::kNone;
  if (wanted == watching_) return;
  const WaitHandle handle = socket_.Handle();
  const auto ready = [this] { OnSocketReady(); };
  if (wanted == Watching::kNone) {
    loop_.Unwatch(handle);
  } else if (wanted == Watching::kBoth) {
    loop_.WatchBoth(handle, ready);
  } else {
    loop_.Watch(handle, wanted == Watching::kWrite, ready);
  }
  watching_ = wanted;
}

void ChannelRelay::Finish() {
  if (finished_) return;
  finished_ = true;
  if (watching_ != Watching::kNone) loop_.Unwatch(socket_.Handle());
  watching_ = Watching::kNone;
  // Still listened to: this may run inside libssh's own walk over the channel's listeners,
  // which must not change under it. The owner drops the relay after the poll.
  channel_.Close();
  socket_.Close();
}

}  // namespace vesk::tunnel
