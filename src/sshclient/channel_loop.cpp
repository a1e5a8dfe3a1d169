/*
 * Runs the callbacks of ready handles from one ssh_event, then the per-poll callbacks, on the
 * thread that calls Poll. Handles live in watched_ and connections in paused_, whose flag tells
 * whether the session is out of the ssh_event for now. A callback may unwatch handles or stop
 * per-poll work while it runs, so an unwatched handle's callback stays in retired_ until Poll
 * ends.
 */
#include "sshclient/channel_loop.hpp"

#include <libssh/libssh.h>

#include "sshclient/poll_events.hpp"

namespace vesk::sshclient {
namespace {

int OnReady(socket_t, int, void* ready) {
  (*static_cast<EventLoop::Ready*>(ready))();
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
  Add(handle, PollEvents(writable), std::move(ready));
}

void ChannelLoop::WatchBoth(WaitHandle handle, Ready ready) {
  Add(handle, static_cast<short>(PollEvents(false) | PollEvents(true)), std::move(ready));
}

void ChannelLoop::Add(WaitHandle handle, short events, Ready ready) {
  // A handle has one registration at most, so watching it again replaces the old events and
  // callback.
  Unwatch(handle);
  // libssh keeps the raw pointer, so the callable sits on the heap, where its address survives the
  // move to retired_.
  auto& slot = watched_[handle] = std::make_unique<Ready>(std::move(ready));
  ssh_event_add_fd(event_, static_cast<socket_t>(handle), events, OnReady, slot.get());
}

void ChannelLoop::EveryPoll(const void* owner, Ready each) {
  every_poll_[owner] = std::make_shared<Ready>(std::move(each));
}

void ChannelLoop::StopEveryPoll(const void* owner) {
  every_poll_.erase(owner);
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
  // Adding a connection twice changes nothing, not even its pause.
  if (!paused_.emplace(connection, false).second) return;
  ssh_set_blocking(connection, 0);
  ssh_event_add_session(event_, connection);
}

void ChannelLoop::RemoveConnection(ssh_session connection) {
  const auto it = paused_.find(connection);
  if (it == paused_.end()) return;
  // A paused session has already left the event.
  if (!it->second) ssh_event_remove_session(event_, connection);
  ssh_set_blocking(connection, 1);
  paused_.erase(it);
}

void ChannelLoop::PauseConnection(ssh_session connection, bool pause) {
  const auto it = paused_.find(connection);
  if (it == paused_.end() || it->second == pause) return;
  // Pausing leaves the session non-blocking and listed in paused_, so it can be resumed or removed
  // later.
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
  ssh_event_dopoll(event_, timeout_ms);
  // Each may add or stop others, or itself; one that was stopped meanwhile is not called.
  std::vector<std::pair<const void*, std::weak_ptr<Ready>>> due(every_poll_.begin(),
                                                                 every_poll_.end());
  for (const auto& [owner, each] : due) {
    // The locked pointer keeps the callable alive even if it stops itself during the call.
    if (const auto alive = each.lock()) (*alive)();
  }
  retired_.clear();
}

}  // namespace vesk::sshclient
