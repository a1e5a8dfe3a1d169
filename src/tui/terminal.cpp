#include "tui/terminal.hpp"

namespace vesk::tui {

Terminal::Terminal(int in_fd, int out_fd, TerminalOptions options) : in_(in_fd), out_(out_fd) {
  if (options.alt_screen) {
    enter_ += "\x1b[?1049h";
    leave_ = "\x1b[?1049l";
  }
  enter_ += "\x1b[?25l\x1b[?7l";
  leave_ = "\x1b[?7h\x1b[?25h" + leave_;
  if (options.all_motion_mouse) {
    enter_ += "\x1b[?1003h\x1b[?1006h";
    leave_ = "\x1b[?1006l\x1b[?1003l" + leave_;
  }
  enter_ += "\x1b[?2004h";
  // A signal may cut a frame short: end its synchronised update and its colours first.
  leave_ = "\x1b[?2026l\x1b[0m\x1b[?2004l" + leave_;
}

}  // namespace vesk::tui
