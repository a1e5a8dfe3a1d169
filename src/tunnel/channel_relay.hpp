#pragma once

#include <string>

#include "net/tcp_stream.hpp"
#include "ssh/channel.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::tunnel {

// Copies bytes both ways between an open channel and a local socket, in the loop, never
// waiting. Each side's end is passed on to the other (a half-close stays a half-close), and
// each side holds the other back: the socket is read only while the channel's window has room,
// and what the channel brings stays in it, its window closed, while the socket is behind. So
// whatever the peers do it keeps at most one chunk each way.
class ChannelRelay : private ssh::ChannelListener {
 public:
  // `early` goes to the channel before anything the socket still brings.
  ChannelRelay(ssh::Channel channel, net::TcpStream socket, ssh::EventLoop& loop,
               std::string early = {});
  ChannelRelay(const ChannelRelay&) = delete;
  ChannelRelay& operator=(const ChannelRelay&) = delete;
  ~ChannelRelay() override;

  // Picks up what waited on the channel (its window, bytes it held); the owner calls it after
  // every poll.
  void Turn();
  // Bytes wait for the channel's window, or in the channel for the socket.
  bool WaitsOnChannel() const;
  // Both ways have ended, or one failed: the owner may drop it.
  bool Finished() const { return finished_; }

 private:
  size_t OnOutput(bool to_err, const char* data, size_t len) override;
  void OnEof() override;
  void OnClose() override;

  void OnSocketReady();
  // Socket to channel.
  void ReadSocket();
  void SendToChannel();
  // Channel to socket.
  void WriteSocket();
  void TakeHeld();
  void PassChannelEof();
  void Watch();
  void Finish();

  ssh::Channel channel_;
  net::TcpStream socket_;
  ssh::EventLoop& loop_;
  std::string to_channel_;  // read from the socket, not yet in the channel's window
  std::string to_socket_;   // from the channel, not yet taken by the socket
  bool socket_ended_ = false;    // the socket's peer sends nothing more
  bool eof_sent_ = false;        // and the channel has been told
  bool channel_ended_ = false;   // the channel's peer sends nothing more
  bool socket_shut_ = false;     // and the socket has been told
  bool channel_closed_ = false;  // the channel's peer closed it
  bool held_ = false;            // the channel keeps bytes the socket had no room for
  bool busy_ = false;            // a call into libssh may poll again: that turn waits
  bool finished_ = false;
  enum class Watching { kNone, kRead, kWrite, kBoth } watching_ = Watching::kNone;
};

}  // namespace vesk::tunnel
