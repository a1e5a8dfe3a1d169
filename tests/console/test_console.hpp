#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "console/line_reader.hpp"
#include "console/prompter.hpp"

namespace vesk::test {

// Both ends of a pipe, closed with the object.
class Pipe {
 public:
  Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();
  int ReadEnd() const { return fds_[0]; }
  int WriteEnd() const { return fds_[1]; }
  void Write(const std::string& text);
  // Readers see the end of input once what was written is read.
  void CloseWriteEnd();
  // Everything that can be read now, without waiting for more.
  std::string Drain();

 private:
  int fds_[2]{-1, -1};
};

// The console a secret is typed on: a pseudo-terminal on POSIX; on Windows the program's own
// console, which windows/test.sh gives it inside tmux.
class KeyConsole {
 public:
  KeyConsole();
  KeyConsole(const KeyConsole&) = delete;
  KeyConsole& operator=(const KeyConsole&) = delete;
  ~KeyConsole();
  // Why there is no console to type on, if there is none.
  std::optional<std::string> Missing() const;
  int Fd() const;
  // UTF-8 text typed as keys; "\x7f" and "\b" are Backspace, "\r" and "\n" Enter.
  void Type(const std::string& keys);
  // Everything the console displayed since the last call.
  std::string Displayed();
  bool Echoes() const;
  bool EditsLines() const;
  // Whether Ctrl+C (and on POSIX the other keys for signals) still interrupts.
  bool Interrupts() const;

 private:
  struct Ends;
  std::unique_ptr<Ends> ends_;
};

// A TerminalPrompter wired to test ends: answers for Confirm and Line go through a pipe,
// secrets through a real console, and what it shows on "standard error" through a second pipe.
class TestConsole {
 public:
  console::TerminalPrompter& Prompter() { return prompter_; }
  KeyConsole& Console() { return console_; }

  // Text for Confirm and Line.
  void Type(const std::string& text) { in_.Write(text); }
  // Ends the answers' input.
  void EndInput() { in_.CloseWriteEnd(); }
  // Keys typed on the console (secrets).
  void TypeOnConsole(const std::string& keys) { console_.Type(keys); }
  // Everything shown on standard error since the last call.
  std::string Shown() { return err_.Drain(); }
  // Everything the console displayed (its echo) since the last call.
  std::string Displayed() { return console_.Displayed(); }
  // Waits until the console's echo is off, i.e. a secret is being read.
  bool WaitEchoOff(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!console_.Echoes()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  Pipe in_;
  Pipe err_;
  KeyConsole console_;
  console::LineReader reader_{in_.ReadEnd()};
  console::TerminalPrompter prompter_{reader_, err_.WriteEnd(), console_.Fd()};
};

}  // namespace vesk::test
