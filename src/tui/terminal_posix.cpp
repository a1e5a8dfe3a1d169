/*
 * Turns SIGWINCH into a flag and a wake byte: OnResize sets g_resized and writes to g_wake, and
 * TakeResize reads and clears the flag in one step.
 */
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "tui/terminal.hpp"

namespace vesk::tui {
namespace {

int g_wake = -1;
std::atomic<bool> g_resized{false};
struct sigaction g_previous_winch;

void OnResize(int) {
  // The write below may change errno, which the interrupted code may be about to read.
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
