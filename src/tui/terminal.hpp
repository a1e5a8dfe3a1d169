#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "console/mode.hpp"
#include "tui/msg.hpp"

namespace vesk::tui {

struct TerminalOptions {
  bool alt_screen = true;
  // Report every mouse movement, with or without a button held, in SGR coordinates.
  bool all_motion_mouse = true;
};

// The program's terminal while the loop runs: raw input, alternate screen, mouse reporting,
// bracketed paste, cursor hidden, no auto-wrap. Release gives it back exactly as it was found;
// so does a signal that ends the process meanwhile (SIGTERM, SIGHUP, SIGINT, SIGQUIT, or a crash
// such as SIGSEGV or SIGABRT). One per process.
class Terminal {
 public:
  Terminal(int in_fd, int out_fd, TerminalOptions options);
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  Result<void> Take();
  void Release();
  std::optional<WindowSize> Size() const;
  Result<void> Write(std::string_view bytes) const;

  // From now on every SIGWINCH writes one byte to `wake_fd`; TakeResize tells whether one came
  // since the last call.
  void WatchResize(int wake_fd);
  static bool TakeResize();

 private:
  int in_;
  int out_;
  std::string enter_;
  std::string leave_;
  // Saved at the first Take: every release goes back to the mode found then, even when a child
  // process left the terminal in another.
  std::unique_ptr<console::TerminalModeGuard> mode_;
};

}  // namespace vesk::tui
