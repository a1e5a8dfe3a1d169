#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "tui/terminal.hpp"

namespace vesk::tui {
namespace {

// What the signal handlers need, kept where they can reach it without any object.
termios g_saved{};
int g_in = -1;
int g_out = -1;
char g_leave[128];
size_t g_leave_len = 0;
volatile sig_atomic_t g_taken = 0;
int g_wake = -1;
std::atomic<bool> g_resized{false};

// Signals that end the process, from outside or from a crash.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[std::size(kFatalSignals)];
bool g_handled[std::size(kFatalSignals)];
struct sigaction g_previous_winch;
bool g_installed = false;

void RestoreAndDie(int sig) {
  if (g_taken) {
    (void)!write(g_out, g_leave, g_leave_len);
    tcsetattr(g_in, TCSADRAIN, &g_saved);
    g_taken = 0;
  }
  // Whatever handled the signal before (the default action, a sanitizer's report) takes it on
  // once this handler returns.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);
}

void OnResize(int) {
  const int saved_errno = errno;
  g_resized.store(true);
  if (g_wake >= 0) (void)!write(g_wake, "r", 1);
  errno = saved_errno;
}

void InstallHandlers() {
  if (g_installed) return;
  struct sigaction fatal {};
  fatal.sa_handler = RestoreAndDie;
  sigemptyset(&fatal.sa_mask);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], nullptr, &g_previous[i]);
    // An ignored signal (nohup) stays ignored: it ends nothing.
    g_handled[i] = g_previous[i].sa_handler != SIG_IGN;
    if (g_handled[i]) sigaction(kFatalSignals[i], &fatal, nullptr);
  }
  g_installed = true;
}

void RemoveHandlers() {
  if (g_wake >= 0) sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_wake = -1;
  if (!g_installed) return;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (g_handled[i]) sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  }
  g_installed = false;
}

termios RawFrom(termios mode) {
  mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

}  // namespace

Terminal::~Terminal() {
  Release();
  RemoveHandlers();
}

Result<void> Terminal::Take() {
  if (g_taken) return {};
  if (!saved_) {
    // The mode found at the start is the one every release goes back to, even if a child
    // process left the terminal in another.
    if (tcgetattr(in_, &g_saved) != 0) return Fail(Error::FromErrno(errno, "tcgetattr"));
    saved_ = true;
    g_in = in_;
    g_out = out_;
    g_leave_len = std::min(leave_.size(), sizeof g_leave);
    std::memcpy(g_leave, leave_.data(), g_leave_len);
    InstallHandlers();
  }
  // Marked first: a signal right after the switch must still restore the mode.
  g_taken = 1;
  const termios raw = RawFrom(g_saved);
  if (tcsetattr(in_, TCSADRAIN, &raw) != 0) {
    g_taken = 0;
    return Fail(Error::FromErrno(errno, "tcsetattr"));
  }
  return Write(enter_);
}

void Terminal::Release() {
  if (!g_taken) return;
  (void)Write(leave_);
  tcsetattr(in_, TCSADRAIN, &g_saved);
  g_taken = 0;
}

std::optional<WindowSize> Terminal::Size() const {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    if (ioctl(in_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  }
  return WindowSize{ws.ws_col, ws.ws_row};
}

Result<void> Terminal::Write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = write(out_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::FromErrno(errno, "write"));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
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
