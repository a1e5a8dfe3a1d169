#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "base/fd_io.hpp"
#include "platform/terminal_mode.hpp"
#include "tui/terminal.hpp"

namespace vesk::tui {
namespace {

// One terminal per process; its mode is owned by the guard, which also gives it back on a signal.
std::unique_ptr<platform::TerminalModeGuard> g_mode;
int g_wake = -1;
std::atomic<bool> g_resized{false};
struct sigaction g_previous_winch;

void OnResize(int) {
  const int saved_errno = errno;
  g_resized.store(true);
  if (g_wake >= 0) (void)!write(g_wake, "r", 1);
  errno = saved_errno;
}

void StopWatchingResize() {
  if (g_wake >= 0) sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_wake = -1;
}

}  // namespace

Terminal::~Terminal() {
  Release();
  StopWatchingResize();
  g_mode.reset();
}

Result<void> Terminal::Take() {
  if (saved_ && g_mode->IsSet()) return {};
  if (!saved_) {
    // The mode found at the start is the one every release goes back to, even if a child
    // process left the terminal in another.
    auto saved = platform::TerminalModeGuard::Save(in_);
    if (!saved) return Fail(saved.error());
    g_mode = std::move(*saved);
    g_mode->WriteOnSignal(out_, leave_);
    saved_ = true;
  }
  if (auto set = g_mode->Set(platform::TerminalMode::kFullRaw); !set) return Fail(set.error());
  return Write(enter_);
}

void Terminal::Release() {
  if (!saved_ || !g_mode->IsSet()) return;
  (void)Write(leave_);
  g_mode->Restore();
}

std::optional<WindowSize> Terminal::Size() const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    if (ioctl(in_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  }
  return WindowSize{ws.ws_col, ws.ws_row};
}

Result<void> Terminal::Write(std::string_view bytes) const {
  return WriteAllFd(out_, bytes);
}

void Terminal::WatchResize(int wake_fd) {
  g_wake = wake_fd;
  struct sigaction winch {};
  winch.sa_handler = OnResize;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &g_previous_winch);
}

bool Terminal::TakeResize() {
  return g_resized.exchange(false);
}

}  // namespace vesk::tui
