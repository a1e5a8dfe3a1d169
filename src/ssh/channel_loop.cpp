#include "ssh/channel_loop.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include "ssh/poll_events.hpp"

namespace vesk::ssh {
namespace {

int OnReady(socket_t, int, void* ready) {
  (*static_cast<std::function<void()>*>(ready))();
  return 0;
}

int OnData(ssh_session, ssh_channel, void* data, uint32_t len, int is_stderr, void* listener) {
  return static_cast<int>(static_cast<ChannelListener*>(listener)->OnOutput(
      is_stderr != 0, static_cast<const char*>(data), len));
}

void OnExitStatus(ssh_session, ssh_channel, int status, void* listener) {
  static_cast<ChannelListener*>(listener)->OnExitStatus(status);
}

void OnExitSignal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*,
                  void* listener) {
  static_cast<ChannelListener*>(listener)->OnExitSignal(signal != nullptr ? signal : "");
}

}  // namespace

// libssh keeps a pointer to it for as long as it is registered.
struct ChannelLoop::Callbacks {
  ssh_channel_callbacks_struct table{};
};

ChannelLoop::ChannelLoop(Channel& channel, ChannelListener& listener)
    : channel_(channel), callbacks_(std::make_unique<Callbacks>()), event_(ssh_event_new()) {
  ssh_channel_callbacks_struct& table = callbacks_->table;
  table.userdata = &listener;
  table.channel_data_function = OnData;
  table.channel_exit_status_function = OnExitStatus;
  table.channel_exit_signal_function = OnExitSignal;
  ssh_callbacks_init(&table);
  ssh_add_channel_callbacks(channel_.Get(), &table);
  ssh_session session = ssh_channel_get_session(channel_.Get());
  ssh_set_blocking(session, 0);
  ssh_event_add_session(event_, session);
}

ChannelLoop::~ChannelLoop() {
  for (const auto& [handle, ready] : watched_) {
    ssh_event_remove_fd(event_, static_cast<socket_t>(handle));
  }
  ssh_session session = ssh_channel_get_session(channel_.Get());
  if (!paused_) ssh_event_remove_session(event_, session);
  ssh_event_free(event_);
  ssh_set_blocking(session, 1);
  ssh_remove_channel_callbacks(channel_.Get(), &callbacks_->table);
}

void ChannelLoop::Watch(WaitHandle handle, bool writable, std::function<void()> ready) {
  Unwatch(handle);
  auto& slot = watched_[handle] = std::make_unique<std::function<void()>>(std::move(ready));
  ssh_event_add_fd(event_, static_cast<socket_t>(handle), PollEvents(writable), OnReady,
                   slot.get());
}

void ChannelLoop::Unwatch(WaitHandle handle) {
  const auto it = watched_.find(handle);
  if (it == watched_.end()) return;
  ssh_event_remove_fd(event_, static_cast<socket_t>(handle));
  // It may be the very callback running now: it goes once the poll is over.
  retired_.push_back(std::move(it->second));
  watched_.erase(it);
}

void ChannelLoop::PauseConnection(bool pause) {
  if (pause == paused_) return;
  ssh_session session = ssh_channel_get_session(channel_.Get());
  if (pause) {
    ssh_event_remove_session(event_, session);
  } else {
    ssh_event_add_session(event_, session);
  }
  paused_ = pause;
}

void ChannelLoop::Poll(int timeout_ms) {
  ssh_event_dopoll(event_, timeout_ms);
  retired_.clear();
}

}  // namespace vesk::ssh
