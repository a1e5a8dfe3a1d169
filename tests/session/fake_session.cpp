/*
 * Plays a scripted server, a console reader and an event loop to the pump, so that flow control
 * runs in fake time. Each Poll first runs the callbacks of real handles that are ready, then lets
 * the channel take one script step unless the connection is paused, and moves the clock only when
 * neither did anything. The loop also starts the reader thread, at a set fake time or when the
 * connection is removed. Only the reader's state is locked; channel, clock and loop are for the
 * polling thread alone.
 */
#include "session/fake_session.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace vesk::test {

FakeChannel::FakeChannel(std::vector<ServerStep> script, size_t window)
    : script_(script.begin(), script.end()), window_(window) {}

ssh_session_struct* FakeChannel::Connection() const {
  return reinterpret_cast<ssh_session_struct*>(const_cast<char*>(&connection_));
}

bool FakeChannel::Step() {
  if (script_.empty() || listener_ == nullptr) return false;
  ServerStep& step = script_.front();
  switch (step.kind) {
    case ServerStep::Kind::kOutput: {
      const size_t held = held_[0].size() + held_[1].size();
      // The step keeps its unsent rest, so 70000 bytes take three turns: 32768, 32768 and 4464.
      const size_t n = std::min(kPacket, step.bytes.size());
      // A packet is sent whole or not at all: one that does not fit leaves the script as it is and
      // is tried again on a later turn.
      if (window_ > 0 && held + n > window_) return false;
      std::string& into = held_[step.to_err];
      into.append(step.bytes, 0, n);
      // Taken before the listener gets its share, so the peak includes the packet that has just
      // arrived.
      most_held_ = std::max(most_held_, held_[0].size() + held_[1].size());
      into.erase(0, listener_->OnOutput(step.to_err, into.data(), into.size()));
      step.bytes.erase(0, n);
      if (!step.bytes.empty()) return true;
      break;
    }
    case ServerStep::Kind::kEof:
      listener_->OnEof();
      break;
    case ServerStep::Kind::kExit:
      listener_->OnExitStatus(step.status);
      break;
    case ServerStep::Kind::kClose:
      closed_by_server_ = true;
      break;
  }
  script_.pop_front();
  return true;
}

size_t FakeChannel::SendNow(const char* data, size_t len) {
  received_.append(data, len);
  return len;
}

size_t FakeChannel::ReadHeld(bool from_err, char* into, size_t room) {
  const size_t n = held_[from_err].copy(into, room);
  held_[from_err].erase(0, n);
  return n;
}

bool FakeChannel::Ended() const {
  // As libssh: a close from the server waits until what the channel holds has been read.
  return closed_here_ || (closed_by_server_ && held_[0].empty() && held_[1].empty());
}

// thread_ is declared last in the class, so the mutex, the condition variable and the flag exist
// before Run uses them.
ConsoleReader::ConsoleReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}

ConsoleReader::~ConsoleReader() {
  // A thread still waiting for its start would never end, and the join would hang.
  Start();
  if (thread_.joinable()) thread_.join();
}

void ConsoleReader::Start() {
  std::lock_guard lock(mu_);
  reading_ = true;
  started_.notify_all();
}

std::string ConsoleReader::Finish() {
  Start();
  // The thread ends at end of file or on a read error, so all write ends must be closed first. A
  // second call would throw, as the thread is no longer joinable.
  thread_.join();
  std::lock_guard lock(mu_);
  return shown_;
}

void ConsoleReader::Run() {
  {
    std::unique_lock lock(mu_);
    started_.wait(lock, [&] { return reading_; });
  }
  char buf[65536];
  for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
    std::lock_guard lock(mu_);
    shown_.append(buf, static_cast<size_t>(n));
  }
}

FakeLoop::FakeLoop(FakeChannel& channel, FakeClock& clock, ConsoleReader& console,
                   Clock::Duration console_after)
    : channel_(channel),
      clock_(clock),
      console_(console),
      console_from_(clock.Now() + console_after) {
  // Poll starts the reader only while the clock is still before console_from_, which is never so
  // with a zero delay.
  if (console_after == Clock::Duration::zero()) console_.Start();
}

void FakeLoop::Watch(WaitHandle handle, bool writable, Ready ready) {
  watched_[handle] = {writable, std::move(ready)};
}

void FakeLoop::RemoveConnection(ssh_session_struct* connection) {
  // A pause ends with the connection's removal, as the real loop forgets it then.
  PauseConnection(connection, false);
  // The session is over: the console is read, so that its last words can be written.
  console_.Start();
}

void FakeLoop::PauseConnection(ssh_session_struct* /*connection*/, bool pause) {
  if (pause == paused_) return;
  paused_ = pause;
  if (pause) {
    // The end stays at max until the pause is lifted, which fills in the last entry.
    pauses_.push_back({clock_.Now(), Clock::TimePoint::max()});
  } else {
    pauses_.back().second = clock_.Now();
  }
}

// Runs the callbacks of the watched handles ready within `timeout_ms` of real time.
bool FakeLoop::RunReady(int timeout_ms) {
  std::vector<pollfd> fds;
  for (const auto& [handle, watch] : watched_) {
    fds.push_back(
        {static_cast<int>(handle), static_cast<short>(watch.first ? POLLOUT : POLLIN), 0});
  }
  if (poll(fds.data(), fds.size(), timeout_ms) <= 0) return false;
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    // Looked up again, as an earlier callback of this round may have unwatched the handle.
    const auto it = watched_.find(p.fd);
    if (it == watched_.end()) continue;
    Ready ready = it->second.second;  // a callback may unwatch its own handle
    ready();
  }
  return true;
}

void FakeLoop::WatchBoth(WaitHandle, bool, bool, ReadyFor) {
  ADD_FAILURE() << "the pump watched a handle both ways";
}

void FakeLoop::WatchTurns(const void*, Ready) {
  ADD_FAILURE() << "the pump asked for every turn";
}

bool FakeLoop::Poll(int timeout_ms) {
  if (++turns_ > 1'000'000) {
    ADD_FAILURE() << "the pump never ends";
    channel_.Close();
    return false;
  }
  bool any = RunReady(0);
  if (!paused_ && channel_.Step()) any = true;
  if (any || timeout_ms == 0) return any;
  const Clock::TimePoint until = timeout_ms < 0
                                     ? Clock::TimePoint::max()
                                     : clock_.Now() + std::chrono::milliseconds(timeout_ms);
  // With the start at 5000 ms, a 100 ms wait begun at 4950 ms advances the clock by 50 ms only, so
  // the reader does not start late.
  if (clock_.Now() < console_from_ && console_from_ <= until) {
    // The console starts reading before the wait is over.
    clock_.Advance(console_from_ - clock_.Now());
    console_.Start();
    return false;
  }
  if (timeout_ms >= 0) {
    clock_.Advance(until - clock_.Now());
    return false;
  }
  // Only the console's writer can still make something happen.
  if (RunReady(10'000)) return true;
  ADD_FAILURE() << "the pump waits for nothing";
  // Closing makes Ended() true, which lets the session finish after the failure is recorded.
  channel_.Close();
  return false;
}

}  // namespace vesk::test
