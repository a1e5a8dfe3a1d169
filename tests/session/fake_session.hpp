#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "ssh/channel_io.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::test {

// Time that passes only when the fake loop lets it.
class FakeClock final : public Clock {
 public:
  TimePoint Now() const override { return now_; }
  void Advance(Duration by) { now_ += by; }

 private:
  TimePoint now_{};
};

// What the fake server does, one step per turn of the loop.
struct ServerStep {
  enum class Kind { kOutput, kEof, kExit, kClose };
  Kind kind = Kind::kOutput;
  bool to_err = false;
  std::string bytes;  // kOutput: sent in packets of kPacket bytes
  int status = 0;     // kExit

  static ServerStep Out(std::string bytes) { return {Kind::kOutput, false, std::move(bytes), 0}; }
  static ServerStep Err(std::string bytes) { return {Kind::kOutput, true, std::move(bytes), 0}; }
  static ServerStep Eof() { return {Kind::kEof, false, {}, 0}; }
  static ServerStep Exit(int status) { return {Kind::kExit, false, {}, status}; }
  static ServerStep Close() { return {Kind::kClose, false, {}, 0}; }
};

// A channel whose server follows a script, with libssh's way of handing output over: what the
// listener leaves is held and offered again, in front of what comes next. A server keeping to
// `window` sends only while what the channel holds leaves room; window 0: a server that
// ignores it.
class FakeChannel final : public ssh::ChannelIo {
 public:
  static constexpr size_t kPacket = 32768;

  FakeChannel(std::vector<ServerStep> script, size_t window);

  // One packet or message of the script; false when the script is done or the window is full.
  bool Step();
  const std::string& Received() const { return received_; }
  bool ClosedHere() const { return closed_here_; }
  size_t MostHeld() const { return most_held_; }

  ssh_session_struct* Connection() const override;
  void Listen(ssh::ChannelListener* listener) override { listener_ = listener; }
  size_t SendNow(const char* data, size_t len) override;
  size_t Held(bool from_err) override { return held_[from_err].size(); }
  size_t ReadHeld(bool from_err, char* into, size_t room) override;
  void SendEof() override { eof_received_ = true; }
  void Close() override { closed_here_ = true; }
  bool Ended() const override;
  std::optional<Error> Breach() const override { return std::nullopt; }

 private:
  std::deque<ServerStep> script_;
  size_t window_;
  ssh::ChannelListener* listener_ = nullptr;
  std::string held_[2];
  size_t most_held_ = 0;
  std::string received_;
  bool eof_received_ = false;
  bool closed_by_server_ = false;
  bool closed_here_ = false;
  char connection_ = 0;  // its address stands for the connection
};

// The console's reader, on a thread of its own as a terminal would be: it reads only once the
// loop lets it (from a point in fake time, or once the session is over).
class ConsoleReader {
 public:
  explicit ConsoleReader(int fd);
  ConsoleReader(const ConsoleReader&) = delete;
  ConsoleReader& operator=(const ConsoleReader&) = delete;
  ~ConsoleReader();

  void Start();
  // Everything read until the write end closed.
  std::string Finish();

 private:
  void Run();

  int fd_;
  std::mutex mu_;
  std::condition_variable started_;
  bool reading_ = false;
  std::string shown_;
  std::thread thread_;
};

// The event loop over the fake channel: one step of the server per turn unless paused, the
// real handles the pump watches (console input, the writer's wake-up), and fake time, which
// moves on by the whole timeout whenever nothing is ready.
class FakeLoop final : public ssh::EventLoop {
 public:
  FakeLoop(FakeChannel& channel, FakeClock& clock, ConsoleReader& console,
           Clock::Duration console_after);

  // Each pause as [from, to) in fake time.
  const std::vector<std::pair<Clock::TimePoint, Clock::TimePoint>>& Pauses() const {
    return pauses_;
  }

  void Watch(WaitHandle handle, bool writable, Ready ready) override;
  // The pump watches each handle one way and waits on no window: a call here is a fault.
  void WatchBoth(WaitHandle handle, bool readable, bool writable, ReadyFor ready) override;
  void Unwatch(WaitHandle handle) override { watched_.erase(handle); }
  void WatchTurns(const void* owner, Ready turn) override;
  void UnwatchTurns(const void* /*owner*/) override {}
  void WakeSoon() override {}
  void AddConnection(ssh_session_struct* /*connection*/) override {}
  void RemoveConnection(ssh_session_struct* connection) override;
  void PauseConnection(ssh_session_struct* connection, bool pause) override;
  bool ConnectionPaused(ssh_session_struct* /*connection*/) const override { return paused_; }
  bool Poll(int timeout_ms) override;

 private:
  bool RunReady(int timeout_ms);

  FakeChannel& channel_;
  FakeClock& clock_;
  ConsoleReader& console_;
  Clock::TimePoint console_from_;
  std::map<WaitHandle, std::pair<bool, Ready>> watched_;
  bool paused_ = false;
  std::vector<std::pair<Clock::TimePoint, Clock::TimePoint>> pauses_;
  int turns_ = 0;
};

}  // namespace vesk::test
