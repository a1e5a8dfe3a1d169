#pragma once

#include <functional>

#include "base/wait_handle.hpp"

struct ssh_session_struct;

namespace vesk::ssh {

// The one wait of a session: its connections (every hop of a chain) and the handles of
// whatever else takes part (the console, relays, listeners). Each registers itself; none knows
// of the others. A connection in the loop runs non-blocking, and its channels' news reaches
// their listeners from inside Poll. libssh wants one thread at a time: everything on a
// connection in the loop happens on the thread that polls, and nothing called from Poll may
// wait.
class EventLoop {
 public:
  using Ready = std::function<void()>;

  virtual ~EventLoop() = default;

  // Calls `ready` from Poll while `handle` is readable (writable). One watch per handle; a
  // callback may unwatch its own handle.
  virtual void Watch(WaitHandle handle, bool writable, Ready ready) = 0;
  // The same for a handle wanted both ways at once (a relayed socket): `ready` hears which of
  // the two it is ready for; an error or a hang-up counts as both.
  using ReadyFor = std::function<void(bool readable, bool writable)>;
  virtual void WatchBoth(WaitHandle handle, bool readable, bool writable, ReadyFor ready) = 0;
  virtual void Unwatch(WaitHandle handle) = 0;
  // Calls `turn` after every Poll until removed: libssh 0.10 gives no news of a peer's window
  // opening, so whatever waits for one tries again after each turn. One per owner.
  virtual void WatchTurns(const void* owner, Ready turn) = 0;
  virtual void UnwatchTurns(const void* owner) = 0;
  // Called from a turn that still waits on a connection's news (a channel opening, a window):
  // libssh may take that news inside any call made meanwhile, leaving nothing to wake the wait,
  // so the next Poll waits a few milliseconds at most.
  virtual void WakeSoon() = 0;
  // Read from Poll until removed; removing gives the connection back blocking.
  virtual void AddConnection(ssh_session_struct* connection) = 0;
  virtual void RemoveConnection(ssh_session_struct* connection) = 0;
  // A paused connection is not read: TCP then holds the server back. What is sent on it still
  // goes out, as libssh writes it itself.
  virtual void PauseConnection(ssh_session_struct* connection, bool pause) = 0;
  virtual bool ConnectionPaused(ssh_session_struct* connection) const = 0;
  // Waits up to `timeout_ms` (-1: without limit) for a connection or a handle, and runs what
  // is due: one read of each ready connection, one call for each ready handle. False when
  // nothing was ready.
  virtual bool Poll(int timeout_ms) = 0;
};

}  // namespace vesk::ssh
