#pragma once

#include <map>
#include <memory>
#include <vector>

#include <libssh/libssh.h>

#include "ssh/event_loop.hpp"

struct ssh_event_struct;

namespace vesk::ssh {

// The EventLoop over libssh's own (ssh_event): it polls the added connections' sockets and the
// watched handles together.
class ChannelLoop final : public EventLoop {
 public:
  ChannelLoop();
  ChannelLoop(const ChannelLoop&) = delete;
  ChannelLoop& operator=(const ChannelLoop&) = delete;
  // Gives every connection still in the loop back blocking.
  ~ChannelLoop() override;

  void Watch(WaitHandle handle, bool writable, Ready ready) override;
  void WatchBoth(WaitHandle handle, bool readable, bool writable, ReadyFor ready) override;
  void Unwatch(WaitHandle handle) override;
  void WatchTurns(const void* owner, Ready turn) override;
  void UnwatchTurns(const void* owner) override;
  void WakeSoon() override { wake_soon_ = true; }
  void AddConnection(ssh_session_struct* connection) override;
  void RemoveConnection(ssh_session_struct* connection) override;
  void PauseConnection(ssh_session_struct* connection, bool pause) override;
  bool ConnectionPaused(ssh_session_struct* connection) const override;
  bool Poll(int timeout_ms) override;

 private:
  // A watch as libssh holds it: gone from the loop's view at once when unwatched, gone from
  // libssh's handles only where it walks none of them.
  struct Watched {
    ReadyFor ready;
    bool live = true;
  };
  struct Change {
    WaitHandle handle;
    short events;      // 0: remove
    Watched* watched;  // what an added handle calls
  };

  static int OnReady(socket_t, int revents, void* watched);
  // Makes the changes libssh has not seen yet, unless called back from inside it: a handle
  // added or removed while its poll walks them takes effect at the wrong place and loses
  // another handle's events.
  void ApplyChanges();

  ssh_event_struct* event_;
  std::map<WaitHandle, std::unique_ptr<Watched>> watched_;
  std::vector<Change> changes_;
  std::vector<std::unique_ptr<Watched>> retired_;
  bool wake_soon_ = false;
  std::map<const void*, Ready> turns_;
  std::map<ssh_session_struct*, bool> paused_;  // every connection in the loop
};

}  // namespace vesk::ssh
