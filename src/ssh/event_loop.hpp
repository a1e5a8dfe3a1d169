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
  // Calls `ready` while `handle` is readable or writable, for a socket that waits both ways
  // at once (a relay whose peers both push); `ready` finds out which by trying.
  virtual void WatchBoth(WaitHandle handle, Ready ready) = 0;
  virtual void Unwatch(WaitHandle handle) = 0;
  // Calls `each` after every Poll, for work that waits on a connection's state rather than on a
  // handle: a channel still opening, a peer's window that was full. One per `owner`. It returns
  // true while it still waits so: libssh may take that news in any call made meanwhile, with
  // nothing left to wake the wait, so the next Poll then waits a few milliseconds at most.
  using Waiting = std::function<bool()>;
  virtual void EveryPoll(const void* owner, Waiting each) = 0;
  virtual void StopEveryPoll(const void* owner) = 0;
  // Read from Poll until removed; removing gives the connection back blocking.
  virtual void AddConnection(ssh_session_struct* connection) = 0;
  virtual void RemoveConnection(ssh_session_struct* connection) = 0;
  // A paused connection is not read: TCP then holds the server back. What is sent on it still
  // goes out, as libssh writes it itself.
  virtual void PauseConnection(ssh_session_struct* connection, bool pause) = 0;
  virtual bool ConnectionPaused(ssh_session_struct* connection) const = 0;
  // Waits up to `timeout_ms` (-1: without limit) for a connection or a handle, and runs what
  // is due.
  virtual void Poll(int timeout_ms) = 0;
};

}  // namespace vesk::ssh
