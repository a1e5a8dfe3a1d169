#pragma once

#include "base/clock.hpp"
#include "base/error.hpp"
#include "tui/model.hpp"
#include "tui/terminal.hpp"

namespace vesk::tui {

struct ProgramOptions {
  TerminalOptions terminal;
  int input_fd = 0;
  int output_fd = 1;
  // What the redraw limit of a paste goes by.
  const Clock* clock = &SteadyClock();
};

// Runs the message loop on `model` until a Quit command: takes the terminal, sends the window
// size at the start and after every resize, decodes input into Key and Mouse messages, runs
// commands (messages queued ahead of further input, functions on worker threads, Exec with the
// terminal handed to the child), and redraws the changed lines once the input waiting is
// handled. Keys are taken from the terminal one at a time (a paste's text in larger pieces)
// and each is handled before the next is read, so the keys typed after the one that starts a
// child are left on the terminal for the child. The terminal is given back on every
// way out. Fails when the input is no terminal, the terminal stops working or the model throws.
Result<void> Run(Model& model, const ProgramOptions& options = {});

}  // namespace vesk::tui
