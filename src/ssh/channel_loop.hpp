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
  void WatchBoth(WaitHandle handle, Ready ready) override;
  void Unwatch(WaitHandle handle) override;
  void EveryPoll(const void* owner, Waiting each) override;
  void StopEveryPoll(const void* owner) override;
  void AddConnection(ssh_session_struct* connection) override;
  void RemoveConnection(ssh_session_struct* connection) override;
  void PauseConnection(ssh_session_struct* connection, bool pause) override;
  bool ConnectionPaused(ssh_session_struct* connection) const override;
  void Poll(int timeout_ms) override;

 private:
  ssh_event_struct* event_;
  // A watch as libssh holds it: gone from the loop's view at once when unwatched, gone from
  // libssh's handles only where it walks none of them.
  struct Watched {
    Ready ready;
    bool live = true;
  };
  struct Change {
    WaitHandle handle;
    short events;        // 0: remove
    Watched* watched;    // what an added handle calls
  };

  void Add(WaitHandle handle, short events, Ready ready);
  static int OnReady(socket_t, int, void* watched);
  // Makes the changes libssh has not seen yet, unless called back from inside it.
  void ApplyChanges();

  std::map<WaitHandle, std::unique_ptr<Watched>> watched_;
  std::vector<Change> changes_;
  std::map<const void*, std::shared_ptr<Waiting>> every_poll_;
  bool waiting_ = false;  // one of them still waits on a connection's news
  std::vector<std::unique_ptr<Watched>> retired_;
  std::map<ssh_session_struct*, bool> paused_;  // every connection in the loop
};

}  // namespace vesk::ssh
