#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.hpp"

struct ssh_session_struct;

namespace vesk::ssh {

// What a channel tells whoever listens, from inside an EventLoop's Poll.
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;
  // Output (error output) of the remote side; returns how many bytes it took. What it leaves
  // stays with the channel (see ChannelIo::Held) and comes again, in order, with what follows.
  virtual size_t OnOutput(bool to_err, const char* data, size_t len) = 0;
  // The remote side sends nothing more.
  virtual void OnEof() {}
  virtual void OnExitStatus(int /*status*/) {}
  virtual void OnExitSignal(const std::string& /*signal*/) {}
};

// The byte stream of one channel as a loop uses it: nothing here waits. Channel implements it
// over libssh; tests use a fake. A call that sends or looks for news may still run the loop's
// handles and the listener from inside it (libssh polls them all while it flushes or reads).
class ChannelIo {
 public:
  virtual ~ChannelIo() = default;

  // The connection the channel runs on, as an EventLoop knows it.
  virtual ssh_session_struct* Connection() const = 0;
  // From now on `listener` hears the channel's news; nullptr: nobody does.
  virtual void Listen(ChannelListener* listener) = 0;
  // Sends what the peer's window has room for now; the number of bytes sent.
  virtual size_t SendNow(const char* data, size_t len) = 0;
  // Output (error output) the channel holds that no listener took yet. This and ReadHeld look
  // for news (and may call the listener) only while the channel holds none of that stream.
  virtual size_t Held(bool from_err) = 0;
  // Reads up to `room` bytes of what the channel holds.
  virtual size_t ReadHeld(bool from_err, char* into, size_t room) = 0;
  virtual void SendEof() = 0;
  // Closes the channel from this side.
  virtual void Close() = 0;
  // The channel or its whole connection is closed.
  virtual bool Ended() const = 0;
  // A breach of the protocol on the channel that the SSH library caught and dropped the data
  // of (libssh 0.11 drops data beyond the window); the connection is no longer to be trusted.
  virtual std::optional<Error> Breach() const = 0;
};

}  // namespace vesk::ssh
