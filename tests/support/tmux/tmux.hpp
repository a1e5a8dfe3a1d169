#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_home.hpp"

namespace vesk::test {

struct TmuxOptions {
  std::vector<std::string> command;  // the pane's program and its arguments; no shell
  int width = 80;
  int height = 24;
  // Added to the pane's environment, which otherwise is the test process's own (HOME included).
  std::vector<std::pair<std::string, std::string>> env;
  std::string term = "tmux-256color";  // TERM inside the pane
  std::string cwd;                     // empty: the test's working directory
};

// One pane of a private tmux server (its own socket in a temporary directory, no status line,
// no configuration file), running one program. The pane stays after the program exits, so its
// exit status and last screen can be read. Everything is killed when the object goes away.
//
//   TmuxOptions o;
//   o.command = {VESK_BINARY};
//   o.env = {{"HOME", home.Path()}};
//   Tmux t(o);
//   ASSERT_TRUE(t.Ok()) << t.Error();
//   EXPECT_TRUE(t.WaitFor("vesk"));
//   t.SendKeys({"Down", "Enter"});
class Tmux {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTimeout{10000};

  explicit Tmux(const TmuxOptions& options);
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  ~Tmux();

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Keys by tmux's names ("Enter", "Escape", "Up", "C-c", "BSpace", "Space", "a").
  void SendKeys(const std::vector<std::string>& keys) const;
  // Text typed literally, character by character.
  void SendText(std::string_view text) const;
  // Raw bytes as if the terminal sent them: escape sequences, SGR mouse reports.
  void SendBytes(std::string_view bytes) const;
  // A bracketed paste when the program asked for it (plain text otherwise).
  void Paste(std::string_view text) const;

  // The visible screen, one line per row, trailing blanks removed by tmux.
  std::string Capture() const;
  // The same with the colours and attributes as escape sequences.
  std::string CaptureStyled() const;

  // Polls the screen until it contains `text` or the predicate holds; the failure message shows
  // the last screen.
  ::testing::AssertionResult WaitFor(std::string_view text,
                                     std::chrono::milliseconds timeout = kTimeout) const;
  ::testing::AssertionResult WaitUntil(const std::function<bool(const std::string&)>& done,
                                       std::string_view what,
                                       std::chrono::milliseconds timeout = kTimeout) const;

  // A tmux format about the pane, e.g. "#{alternate_on}", "#{mouse_any_flag}", "#{pane_pid}".
  std::string Format(std::string_view format) const;
  // Polls a format until it has `want`.
  ::testing::AssertionResult WaitForFormat(std::string_view format, std::string_view want,
                                           std::chrono::milliseconds timeout = kTimeout) const;

  void Resize(int width, int height) const;
  // The pane's terminal device, for reading its mode with `stty -g -F`.
  std::string PaneTty() const;
  // The terminal's mode as `stty -g` prints it.
  std::string TtyMode() const;
  // The program's exit status once it has ended; empty when it is still running at the deadline.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = kTimeout) const;

  // Runs a tmux command against this server; returns its standard output, or empty on failure.
  std::optional<std::string> Run(const std::vector<std::string>& args) const;

 private:
  TempDir dir_;
  std::string socket_;
  std::string error_;
};

}  // namespace vesk::test
