#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "console/console.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "session/timer.hpp"
#include "ssh/channel_io.hpp"
#include "ssh/event_loop.hpp"

namespace vesk::session {

// What a channel told before the pump listened to it (while a session's start waited for the
// server), for the pump to go on from.
struct HeardBefore {
  std::vector<std::pair<bool, std::string>> output;  // (error output?, bytes), as they came
  bool eof = false;
  std::optional<int> exit_status;
  std::optional<std::string> exit_signal;
};

// The bridge's one I/O loop over a started shell: console input to the session byte for byte,
// the session's output and error output to the console unchanged and in the order they came,
// and the timers in between. Nothing in it waits: a slow console holds the server back, first
// by the connection not being read for a while, then through the channel's window, while the
// keepalive and the keys typed go on.
class SessionPump : private ssh::ChannelListener {
 public:
  // Output the console owes beyond this is left with the channel (and, for a while, with the
  // kernel), whose window then holds the server back.
  static constexpr size_t kQueueLimit = 256 * 1024;
  // For at most this long at a time the connection is not read: its own messages (the answers
  // to keepalives, the server's own questions) must still be read.
  static constexpr auto kLongestPause = std::chrono::seconds(1);
  // More than a server keeping to the window can make the channel hold (libssh 0.10 grants
  // 1.28 MB, and up to half as much again while it grows the window; 0.11 2 MiB).
  static constexpr size_t kMostHeld = 4 << 20;
  // How long a server that sent EOF has to close the channel before the bridge does.
  static constexpr auto kCloseAfterEof = std::chrono::seconds(3);

  // `loop` and `timers` go by `clock`; the channel's connection is in the loop while Run runs.
  // `input`, when given, is the console input already open, and `typed_ahead` what was read
  // from it before the shell ran: it goes to the session first. `heard` is what the channel
  // told meanwhile: its output goes to the console before anything the channel still holds.
  SessionPump(ssh::ChannelIo& channel, ssh::EventLoop& loop, const Clock& clock,
              console::Console console, std::vector<Timer> timers,
              std::unique_ptr<console::ConsoleInput> input = nullptr, std::string typed_ahead = {},
              HeardBefore heard = {});
  SessionPump(const SessionPump&) = delete;
  SessionPump& operator=(const SessionPump&) = delete;

  // Runs until the session ends and tells how it ended.
  Result<void> Run();

 private:
  size_t OnOutput(bool to_err, const char* data, size_t len) override;
  void OnEof() override;
  void OnExitStatus(int status) override;
  void OnExitSignal(const std::string& signal) override;

  // One wait, then whatever else is ready at once, up to a queue's worth: the console gets one
  // write for all of it.
  void Turn();
  void ReadInput();
  void SendPending();
  void WatchInput(bool watch);
  void FollowConsole();
  void TakeHeldBack(bool to_err);
  void TakeHeardBefore();
  // Stops reading the connection while the console is far behind, for a while at a time.
  void PauseWhileBehind();
  void CloseAfterEof();
  bool Ended() const;
  // Until the next timer is due or a pause or the wait for a close ends; -1 when nothing is.
  int MsUntilNextDeadline() const;
  Result<void> Outcome() const;

  ssh::ChannelIo& channel_;
  ssh::EventLoop& loop_;
  const Clock& clock_;
  console::Console console_;
  std::vector<Timer> timers_;
  std::unique_ptr<console::ConsoleInput> input_;
  std::unique_ptr<console::ConsoleOutput> output_;
  bool input_watched_ = false;
  bool in_input_ = false;
  HeardBefore heard_;
  std::string pending_;  // console input the session's window has no room for yet
  size_t arrived_ = 0;   // output taken since the turn's wait
  // The channel keeps output (error output) the console owes; never both, or their order
  // would be lost.
  bool held_back_[2] = {false, false};
  std::optional<Clock::TimePoint> behind_since_;  // the console owes a whole backlog since
  std::optional<Clock::TimePoint> eof_at_;        // the server sends nothing more since
  bool closed_ = false;                           // the bridge closed the channel
  bool connection_lost_ = false;                  // a timer gave the connection up
  std::optional<int> exit_status_;
  std::optional<std::string> exit_signal_;
  std::optional<Error> copy_error_;
  std::optional<Error> breach_;  // the server broke the protocol
};

}  // namespace vesk::session
