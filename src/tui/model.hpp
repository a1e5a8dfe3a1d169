#pragma once

#include <string>

#include "tui/cmd.hpp"
#include "tui/msg.hpp"

namespace vesk::tui {

// A screen in the Elm architecture: the loop hands it every message, runs the command it
// returns, and redraws from View after each update.
class Model {
 public:
  virtual ~Model() = default;
  virtual Cmd Init() { return Cmd(); }
  virtual Cmd Update(const Msg& msg) = 0;
  // The whole screen as lines separated by "\n", with ANSI styling.
  virtual std::string View() const = 0;
};

}  // namespace vesk::tui
