#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/wait_handle.hpp"
#include "console/console.hpp"
#include "console/input.hpp"
#include "console/output.hpp"
#include "session/timer.hpp"
#include "ssh/channel.hpp"
#include "ssh/channel_loop.hpp"

namespace vesk::session {

// The bridge's one I/O loop over a started shell: console input to the session byte for byte,
// the session's output and error output to the console unchanged, and the timers in between.
// Nothing in it blocks: a slow console holds the server back, first by the connection not being
// read for a while, then through the channel's window, while the keepalive and the keys typed
// go on.
class SessionPump : private ssh::ChannelListener {
 public:
  SessionPump(ssh::Channel& channel, console::Console console, std::vector<Timer> timers);
  SessionPump(const SessionPump&) = delete;
  SessionPump& operator=(const SessionPump&) = delete;

  // Runs until the session ends and tells how it ended.
  Result<void> Run();

 private:
  size_t OnOutput(bool to_err, const char* data, size_t len) override;
  void OnExitStatus(int status) override;
  void OnExitSignal(const std::string& signal) override;

  void ReadInput();
  void SendPending();
  void WatchInput(bool watch);
  void FollowConsole();
  void TakeHeldBack(bool to_err);
  // Stops reading the connection while the console is far behind, for a while at a time.
  void PauseWhileBehind();
  bool Ended() const;
  // Until the next timer is due or a pause must end; -1 when nothing is.
  int MsUntilNextDeadline() const;
  void RunDueTimers();
  Result<void> Outcome() const;

  ssh::Channel& channel_;
  console::Console console_;
  std::vector<Timer> timers_;
  std::unique_ptr<console::ConsoleInput> input_;
  std::unique_ptr<console::ConsoleOutput> output_;
  std::optional<ssh::ChannelLoop> loop_;
  bool input_watched_ = false;
  bool in_input_ = false;
  WaitHandle output_watched_ = kNoWaitHandle;
  std::string pending_;      // console input the session's window has no room for yet
  bool held_back_[2] = {false, false};  // the channel keeps output (error output) the console owes
  std::optional<Clock::time_point> behind_since_;  // the console owes a whole backlog since
  bool connection_lost_ = false;                   // a timer gave the connection up
  std::optional<int> exit_status_;
  std::optional<std::string> exit_signal_;
  std::optional<Error> copy_error_;
};

}  // namespace vesk::session
