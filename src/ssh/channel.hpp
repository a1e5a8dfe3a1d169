#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.hpp"

struct ssh_channel_struct;

namespace vesk::ssh {

// What a channel tells whoever listens, from inside a ChannelLoop's Poll.
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;
  // Output (error output) of the remote side; returns how many bytes it took. What it leaves
  // stays with the channel and comes again, in order, with what follows.
  virtual size_t OnOutput(bool to_err, const char* data, size_t len) = 0;
  virtual void OnExitStatus(int status) = 0;
  virtual void OnExitSignal(const std::string& signal) = 0;
};

// A "session" channel of a Client. libssh frees every channel when its connection closes, so
// the handle frees its channel only while the connection is still open.
class Channel {
 public:
  Channel(ssh_channel_struct* channel, std::shared_ptr<const bool> connection_closed)
      : channel_(channel), closed_(std::move(connection_closed)) {}
  Channel(Channel&& other) noexcept;
  Channel& operator=(Channel&& other) noexcept;
  ~Channel();

  // The libssh channel, for this library's own loop and for tests that drive libssh by hand.
  ssh_channel_struct* Get() const { return channel_; }

  // "pty-req" for a terminal of type `term` and the size; with libssh 0.11 it carries ECHO on
  // and 14400 baud, and never the local terminal's modes.
  Result<void> RequestPty(const std::string& term, int cols, int rows);
  // "env" with want-reply; a server may refuse any variable, which harms nothing.
  void RequestEnv(const std::string& name, const std::string& value);
  Result<void> RequestShell();
  // "window-change"; its outcome is not worth ending a session for, so none is told.
  void ChangePtySize(int cols, int rows);

  // The calls below never wait; they are made from a ChannelLoop's turn.
  // Sends what the server's window has room for now; the number of bytes sent.
  size_t SendNow(const char* data, size_t len);
  // Output (error output) the channel holds that no listener took yet.
  size_t Held(bool from_err);
  // Reads up to `room` bytes of what the channel holds.
  size_t ReadHeld(bool from_err, char* into, size_t room);
  void SendEof();
  // The channel or its whole connection is closed.
  bool Ended() const;

 private:
  void Release();

  ssh_channel_struct* channel_;
  std::shared_ptr<const bool> closed_;
};

}  // namespace vesk::ssh
