/*
 * Builds the enter and leave sequences once, in the constructor. Take saves the terminal mode,
 * sets raw input and writes enter_; Release writes leave_, then restores the mode, and does
 * nothing unless a mode is set.
 */
#include "tui/terminal.hpp"

#include "base/fd_io.hpp"

namespace vesk::tui {

Terminal::Terminal(int in_fd, int out_fd, TerminalOptions options) : in_(in_fd), out_(out_fd) {
  if (options.alt_screen) {
    enter_ += "\x1b[?1049h";
    leave_ = "\x1b[?1049l";
  }
  enter_ += "\x1b[?25l\x1b[?7l";
  // Each undo goes in front of the earlier ones, so leave_ runs in the reverse order of enter_ and
  // leaves the alternate screen last.
  leave_ = "\x1b[?7h\x1b[?25h" + leave_;
  if (options.all_motion_mouse) {
    enter_ += "\x1b[?1003h\x1b[?1006h";
    leave_ = "\x1b[?1006l\x1b[?1003l" + leave_;
  }
  enter_ += "\x1b[?2004h";
  // A signal may cut a frame short: end its synchronised update and its colours first.
  leave_ = "\x1b[?2026l\x1b[0m\x1b[?2004l" + leave_;
}

Result<void> Terminal::Take() {
  if (mode_ && mode_->IsSet()) return {};
  if (!mode_) {
    auto saved = console::TerminalModeGuard::Save(in_, out_);
    if (!saved) return Fail(saved.error());
    mode_ = std::move(*saved);
    mode_->WriteOnSignal(out_, leave_);
  }
  if (auto set = mode_->Set(console::TerminalMode::kFullRaw); !set) return Fail(set.error());
  return Write(enter_);
}

void Terminal::Release() {
  if (!mode_ || !mode_->IsSet()) return;
  (void)Write(leave_);
  mode_->Restore();
}

Result<void> Terminal::Write(std::string_view bytes) const {
  return WriteAllFd(out_, bytes);
}

}  // namespace vesk::tui
