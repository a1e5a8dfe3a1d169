#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "console/keys.hpp"
#include "tui/mailbox.hpp"
#include "tui/terminal.hpp"

namespace vesk::tui {

// What arrived during one wait of the loop.
struct Events {
  std::string input;       // bytes typed on the terminal: UTF-8 text and escape sequences
  bool posted = false;     // the mailbox may hold messages
  bool resized = false;    // the window size may have changed
  bool timed_out = false;  // nothing came within the time given
};

// The loop's wait for everything from outside: the terminal's input, the commands' mailbox and
// changes of the window size. One form per platform (events_posix.cpp, events_windows.cpp).
class EventSource {
 public:
  EventSource(int input_fd, Terminal& terminal, Mailbox& mailbox)
      : input_fd_(input_fd), keys_(input_fd), terminal_(terminal), mailbox_(mailbox) {}

  // Fails with "标准输入不是终端" when the input is no terminal; resizes count from here on.
  Result<void> Start();
  // Blocks until something arrives, or until `timeout` has passed when one is given; of the
  // input, at most `input_limit` bytes are read (see ConsoleKeys::ReadNow). Fails when the
  // terminal's input ends or breaks.
  Result<Events> Wait(std::optional<std::chrono::milliseconds> timeout, size_t input_limit);
  // Whether input waits to be read.
  bool InputWaiting() const { return keys_.Waiting(); }

 private:
  int input_fd_;
  console::ConsoleKeys keys_;
  Terminal& terminal_;
  Mailbox& mailbox_;
};

}  // namespace vesk::tui
