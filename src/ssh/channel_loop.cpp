#include "ssh/channel_loop.hpp"

#include <libssh/libssh.h>

#include <utility>

#include "ssh/called_back.hpp"
#include "ssh/poll_events.hpp"

namespace vesk::ssh {
namespace {

// How long a poll waits at most after a turn that waits on a connection's news.
constexpr int kWakeSoonMs = 5;

}  // namespace

int ChannelLoop::OnReady(socket_t, int revents, void* watched) {
  CalledBack called;
  auto* w = static_cast<Watched*>(watched);
  if (w->live) w->ready(PollReadable(revents), PollWritable(revents));
  return 0;
}

ChannelLoop::ChannelLoop() : event_(ssh_event_new()) {}

ChannelLoop::~ChannelLoop() {
  while (!watched_.empty()) Unwatch(watched_.begin()->first);
  ApplyChanges();
  while (!paused_.empty()) RemoveConnection(paused_.begin()->first);
  ssh_event_free(event_);
}

void ChannelLoop::Watch(WaitHandle handle, bool writable, Ready ready) {
  WatchBoth(handle, !writable, writable, [ready = std::move(ready)](bool, bool) { ready(); });
}

void ChannelLoop::WatchBoth(WaitHandle handle, bool readable, bool writable, ReadyFor ready) {
  Unwatch(handle);
  auto& slot = watched_[handle] = std::make_unique<Watched>(Watched{std::move(ready)});
  changes_.push_back({handle, PollEvents(readable, writable), slot.get()});
  ApplyChanges();
}

void ChannelLoop::ApplyChanges() {
  if (CalledBack::Inside()) return;
  // In order: a handle removed and added again (a new socket under an old number) ends up
  // added.
  for (const Change& c : std::exchange(changes_, {})) {
    if (c.events == 0) {
      ssh_event_remove_fd(event_, static_cast<socket_t>(c.handle));
    } else {
      ssh_event_add_fd(event_, static_cast<socket_t>(c.handle), c.events, OnReady, c.watched);
    }
  }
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
  it->second->live = false;
  changes_.push_back({handle, 0, nullptr});
  // It may be the very callback running now, and libssh holds it until the change is made:
  // it goes once the poll is over.
  retired_.push_back(std::move(it->second));
  watched_.erase(it);
  ApplyChanges();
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
  if (std::exchange(wake_soon_, false) && (timeout_ms < 0 || timeout_ms > kWakeSoonMs)) {
    timeout_ms = kWakeSoonMs;
  }
  ApplyChanges();
  const int rc = ssh_event_dopoll(event_, timeout_ms);
  ApplyChanges();
  // A turn may remove itself, or another.
  for (auto it = turns_.begin(); it != turns_.end();) {
    const void* owner = it->first;
    Ready turn = it->second;
    turn();
    it = turns_.upper_bound(owner);
  }
  ApplyChanges();
  retired_.clear();
  return rc == SSH_OK;
}

}  // namespace vesk::ssh
