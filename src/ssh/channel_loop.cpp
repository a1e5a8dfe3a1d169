#include "ssh/channel_loop.hpp"

#include <libssh/libssh.h>

#include "ssh/poll_events.hpp"

namespace vesk::ssh {
namespace {

int OnReady(socket_t, int revents, void* ready) {
  (*static_cast<EventLoop::ReadyFor*>(ready))(PollReadable(revents), PollWritable(revents));
  return 0;
}

}  // namespace

ChannelLoop::ChannelLoop() : event_(ssh_event_new()) {}

ChannelLoop::~ChannelLoop() {
  for (const auto& [handle, ready] : watched_) {
    ssh_event_remove_fd(event_, static_cast<socket_t>(handle));
  }
  while (!paused_.empty()) RemoveConnection(paused_.begin()->first);
  ssh_event_free(event_);
}

void ChannelLoop::Watch(WaitHandle handle, bool writable, Ready ready) {
  WatchBoth(handle, !writable, writable, [ready = std::move(ready)](bool, bool) { ready(); });
}

void ChannelLoop::WatchBoth(WaitHandle handle, bool readable, bool writable, ReadyFor ready) {
  Unwatch(handle);
  auto& slot = watched_[handle] = std::make_unique<ReadyFor>(std::move(ready));
  ssh_event_add_fd(event_, static_cast<socket_t>(handle), PollEvents(readable, writable), OnReady,
                   slot.get());
}

void ChannelLoop::WatchTurns(const void* owner, Ready turn) {
  turns_[owner] = std::move(turn);
}

void ChannelLoop::UnwatchTurns(const void* owner) {
  turns_.erase(owner);
}

void ChannelLoop::Unwatch(WaitHandle handle) {
  const auto it = watched_.find(handle);
  if (it == watched_.end()) return;
  ssh_event_remove_fd(event_, static_cast<socket_t>(handle));
  // It may be the very callback running now: it goes once the poll is over.
  retired_.push_back(std::move(it->second));
  watched_.erase(it);
}

void ChannelLoop::AddConnection(ssh_session connection) {
  // One that joined blocking, to wait in the loop while it logged in, goes non-blocking now.
  ssh_set_blocking(connection, 0);
  if (!paused_.emplace(connection, false).second) return;
  ssh_event_add_session(event_, connection);
}

void ChannelLoop::RemoveConnection(ssh_session connection) {
  const auto it = paused_.find(connection);
  if (it == paused_.end()) return;
  if (!it->second) ssh_event_remove_session(event_, connection);
  ssh_set_blocking(connection, 1);
  paused_.erase(it);
}

void ChannelLoop::PauseConnection(ssh_session connection, bool pause) {
  const auto it = paused_.find(connection);
  if (it == paused_.end() || it->second == pause) return;
  if (pause) {
    ssh_event_remove_session(event_, connection);
  } else {
    ssh_event_add_session(event_, connection);
  }
  it->second = pause;
}

bool ChannelLoop::ConnectionPaused(ssh_session connection) const {
  const auto it = paused_.find(connection);
  return it != paused_.end() && it->second;
}

bool ChannelLoop::Poll(int timeout_ms) {
  const int rc = ssh_event_dopoll(event_, timeout_ms);
  retired_.clear();
  // A turn may remove itself, or another.
  for (auto it = turns_.begin(); it != turns_.end();) {
    const void* owner = it->first;
    Ready turn = it->second;
    turn();
    it = turns_.upper_bound(owner);
  }
  return rc == SSH_OK;
}

}  // namespace vesk::ssh
