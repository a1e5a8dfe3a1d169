#include "ssh/channel_loop.hpp"

#include <libssh/libssh.h>

#include <utility>

#include "ssh/called_back.hpp"
#include "ssh/poll_events.hpp"

namespace vesk::ssh {
namespace {

// How long a poll waits at most while work waits on news libssh may already have taken.
constexpr int kWaitingPollMs = 5;

}  // namespace

ChannelLoop::ChannelLoop() : event_(ssh_event_new()) {}

int ChannelLoop::OnReady(socket_t, int, void* watched) {
  CalledBack called;
  auto* w = static_cast<Watched*>(watched);
  if (w->live) w->ready();
  return 0;
}

ChannelLoop::~ChannelLoop() {
  while (!watched_.empty()) Unwatch(watched_.begin()->first);
  ApplyChanges();
  while (!paused_.empty()) RemoveConnection(paused_.begin()->first);
  ssh_event_free(event_);
}

void ChannelLoop::Watch(WaitHandle handle, bool writable, Ready ready) {
  Add(handle, PollEvents(writable), std::move(ready));
}

void ChannelLoop::WatchBoth(WaitHandle handle, Ready ready) {
  Add(handle, static_cast<short>(PollEvents(false) | PollEvents(true)), std::move(ready));
}

void ChannelLoop::Add(WaitHandle handle, short events, Ready ready) {
  Unwatch(handle);
  auto& slot = watched_[handle] = std::make_unique<Watched>(Watched{std::move(ready)});
  changes_.push_back({handle, events, slot.get()});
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

void ChannelLoop::EveryPoll(const void* owner, Waiting each) {
  every_poll_[owner] = std::make_shared<Waiting>(std::move(each));
}

void ChannelLoop::StopEveryPoll(const void* owner) {
  every_poll_.erase(owner);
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
  if (!paused_.emplace(connection, false).second) return;
  ssh_set_blocking(connection, 0);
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

void ChannelLoop::Poll(int timeout_ms) {
  if (waiting_ && (timeout_ms < 0 || timeout_ms > kWaitingPollMs)) timeout_ms = kWaitingPollMs;
  ApplyChanges();
  ssh_event_dopoll(event_, timeout_ms);
  ApplyChanges();
  // Each may add or stop others, or itself; one that was stopped meanwhile is not called.
  std::vector<std::pair<const void*, std::weak_ptr<Waiting>>> due(every_poll_.begin(),
                                                                   every_poll_.end());
  waiting_ = false;
  for (const auto& [owner, each] : due) {
    if (const auto alive = each.lock()) waiting_ = (*alive)() || waiting_;
  }
  ApplyChanges();
  retired_.clear();
}

}  // namespace vesk::ssh
