#pragma once

#include <map>
#include <memory>
#include <vector>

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
  void AddConnection(ssh_session_struct* connection) override;
  void RemoveConnection(ssh_session_struct* connection) override;
  void PauseConnection(ssh_session_struct* connection, bool pause) override;
  bool ConnectionPaused(ssh_session_struct* connection) const override;
  bool Poll(int timeout_ms) override;

 private:
  ssh_event_struct* event_;
  std::map<WaitHandle, std::unique_ptr<ReadyFor>> watched_;
  std::vector<std::unique_ptr<ReadyFor>> retired_;
  std::map<const void*, Ready> turns_;
  std::map<ssh_session_struct*, bool> paused_;  // every connection in the loop
};

}  // namespace vesk::ssh
