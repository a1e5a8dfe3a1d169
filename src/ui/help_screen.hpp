#pragma once

#include <string>
#include <vector>

#include "tui/msg.hpp"
#include "ui/help_keys.hpp"

namespace vesk::ui {

// The keys of one screen, over that screen. The wheel scrolls a list taller than the terminal;
// any key closes it (the shell does that).
class HelpScreen {
 public:
  explicit HelpScreen(ScreenKeys keys) : keys_(keys) {}

  // The wheel; every other message changes nothing.
  void Update(const tui::Msg& msg);
  // At most `height` lines (0: all of them), none wider than `width` cells.
  std::string View(int width, int height) const;

 private:
  std::vector<std::string> Lines(int width) const;

  ScreenKeys keys_;
  int offset_ = 0;
};

}  // namespace vesk::ui
