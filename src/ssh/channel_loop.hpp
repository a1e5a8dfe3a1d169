#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/wait_handle.hpp"
#include "ssh/channel.hpp"

struct ssh_event_struct;

namespace vesk::ssh {

// The one wait of a session: the channel's connection, and the handles the caller adds. The
// connection runs non-blocking meanwhile, and its news reaches `listener` from inside Poll.
// libssh wants one thread at a time: everything here, the channel's calls included, happens on
// the thread that polls.
class ChannelLoop {
 public:
  ChannelLoop(Channel& channel, ChannelListener& listener);
  ChannelLoop(const ChannelLoop&) = delete;
  ChannelLoop& operator=(const ChannelLoop&) = delete;
  // Stops listening and gives the connection back blocking.
  ~ChannelLoop();

  // Calls `ready` from Poll while `handle` is readable (writable). One watch per handle.
  void Watch(WaitHandle handle, bool writable, std::function<void()> ready);
  void Unwatch(WaitHandle handle);
  // A paused connection is not read: TCP then holds the server back. Keepalives and keys still
  // go out, as libssh writes them itself.
  void PauseConnection(bool pause);
  bool ConnectionPaused() const { return paused_; }
  // Waits up to `timeout_ms` (-1: without limit) for the connection or a handle, and runs what
  // is due.
  void Poll(int timeout_ms);

 private:
  struct Callbacks;

  Channel& channel_;
  std::unique_ptr<Callbacks> callbacks_;
  ssh_event_struct* event_;
  std::map<WaitHandle, std::unique_ptr<std::function<void()>>> watched_;
  std::vector<std::unique_ptr<std::function<void()>>> retired_;
  bool paused_ = false;
};

}  // namespace vesk::ssh
