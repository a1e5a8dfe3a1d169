#pragma once

#include <libssh/libssh.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "terminal/console.hpp"
#include "terminal/console_input.hpp"
#include "terminal/console_output.hpp"
#include "terminal/timer.hpp"

namespace vesk::terminal {

// The bridge's one I/O loop over a started shell: console input to the session byte for byte,
// the session's output and error output to the console unchanged, and the timers in between.
// Nothing in it blocks: a slow console holds the server back through the channel's window,
// while the keepalive and the keys typed go on.
class SessionPump {
 public:
  SessionPump(ssh_channel channel, Console console, std::vector<Timer> timers);
  SessionPump(const SessionPump&) = delete;
  SessionPump& operator=(const SessionPump&) = delete;

  // Runs until the session ends and tells how it ended.
  Result<void> Run();

 private:
  static int onInput(socket_t fd, int revents, void* self);
  static int onWritable(socket_t fd, int revents, void* self);
  static int onData(ssh_session, ssh_channel, void* data, uint32_t len, int isStderr, void* self);
  static void onExitStatus(ssh_session, ssh_channel, int status, void* self);
  static void onExitSignal(ssh_session, ssh_channel, const char* signal, int core,
                           const char* errmsg, const char* lang, void* self);

  void readInput();
  void sendPending();
  void followConsole();
  void takeHeldBack(bool toErr);
  bool ended() const;
  int msUntilNextTimer() const;
  void runDueTimers();
  Result<void> outcome() const;

  ssh_channel channel_;
  ssh_session session_;
  Console console_;
  std::vector<Timer> timers_;
  std::unique_ptr<ConsoleInput> input_;
  std::unique_ptr<ConsoleOutput> output_;
  ssh_event event_ = nullptr;
  bool inputWatched_ = false;
  bool inInput_ = false;
  std::string pending_;                // console input the session's window has no room for yet
  std::vector<char> taken_;            // held-back output on its way to the console, kept for reuse
  bool heldBack_[2] = {false, false};  // libssh keeps output (error output) the console owes
  std::optional<int> exitStatus_;
  std::optional<std::string> exitSignal_;
  std::optional<Error> copyError_;
};

}  // namespace vesk::terminal
