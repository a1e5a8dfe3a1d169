#pragma once

#include <map>
#include <memory>
#include <vector>

#include "sshclient/event_loop.hpp"

struct ssh_event_struct;

namespace vesk::sshclient {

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
  void EveryPoll(const void* owner, Ready each) override;
  void StopEveryPoll(const void* owner) override;
  void AddConnection(ssh_session_struct* connection) override;
  void RemoveConnection(ssh_session_struct* connection) override;
  void PauseConnection(ssh_session_struct* connection, bool pause) override;
  bool ConnectionPaused(ssh_session_struct* connection) const override;
  void Poll(int timeout_ms) override;

 private:
  ssh_event_struct* event_;
  void Add(WaitHandle handle, short events, Ready ready);

  std::map<WaitHandle, std::unique_ptr<Ready>> watched_;
  std::map<const void*, std::shared_ptr<Ready>> every_poll_;
  std::vector<std::unique_ptr<Ready>> retired_;
  std::map<ssh_session_struct*, bool> paused_;  // every connection in the loop
};

}  // namespace vesk::sshclient
