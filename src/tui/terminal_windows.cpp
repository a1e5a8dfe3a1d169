#include <io.h>
#include <windows.h>

#include <atomic>

#include "base/console_modes_windows.hpp"
#include "base/fd_io.hpp"
#include "base/wide_windows.hpp"
#include "tui/terminal.hpp"

// The console speaks the same escape sequences as a POSIX terminal once its virtual-terminal
// modes are on. Window sizes arrive as console input events, which the event source reads, so
// this form has no WatchResize or TakeResize.
namespace vesk::tui {
namespace {

using namespace console_mode;

// What the control handler needs, kept where it can reach it without any object.
struct Saved {
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  int out_fd = -1;
  DWORD inMode = 0;
  DWORD outMode = 0;
  UINT inCodePage = 0;
  UINT outCodePage = 0;
};
Saved g_saved;
std::string g_leave;
std::atomic<bool> g_taken{false};

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

void Restore() {
  (void)WriteAllFd(g_saved.out_fd, g_leave);
  ::SetConsoleMode(g_saved.in, g_saved.inMode);
  ::SetConsoleMode(g_saved.out, g_saved.outMode);
  if (g_saved.inCodePage != 0) ::SetConsoleCP(g_saved.inCodePage);
  if (g_saved.outCodePage != 0) ::SetConsoleOutputCP(g_saved.outCodePage);
}

// Ctrl+Break, closing the window, logging off: the console may outlive the process (it is the
// user's shell's), so it gets its modes back first.
BOOL WINAPI RestoreOnEnd(DWORD /*event*/) {
  if (g_taken.exchange(false)) Restore();
  return FALSE;  // the next handler, in the end the default one, ends the process
}

}  // namespace

Terminal::~Terminal() {
  Release();
  if (saved_) ::SetConsoleCtrlHandler(RestoreOnEnd, FALSE);
}

Result<void> Terminal::Take() {
  if (g_taken) return {};
  if (!saved_) {
    // The modes found at the start are the ones every release goes back to, even if a child
    // process left the console in others.
    Saved saved{HandleOf(in_),    HandleOf(out_),        out_, 0, 0,
                ::GetConsoleCP(), ::GetConsoleOutputCP()};
    if (!::GetConsoleMode(saved.in, &saved.inMode)) {
      return Fail(SystemError(::GetLastError(), "GetConsoleMode"));
    }
    if (!::GetConsoleMode(saved.out, &saved.outMode)) {
      return Fail(SystemError(::GetLastError(), "GetConsoleMode"));
    }
    g_saved = saved;
    g_leave = leave_;
    saved_ = true;
    ::SetConsoleCtrlHandler(RestoreOnEnd, TRUE);
  }
  // Marked first: an end right after the switch must still restore the modes.
  g_taken = true;
  // Quick edit would keep the mouse for itself; window input reports new sizes.
  const DWORD in =
      (g_saved.inMode & ~(kProcessedInput | kLineInput | kEchoInput | kMouseInput | kQuickEdit)) |
      kWindowInput | kExtendedFlags | kVirtualTerminalInput;
  const DWORD out = g_saved.outMode | kProcessedOutput | kVirtualTerminalProcessing | kNoAutoReturn;
  if (!::SetConsoleMode(g_saved.in, in) || !::SetConsoleMode(g_saved.out, out)) {
    const Error failed = SystemError(::GetLastError(), "SetConsoleMode");
    g_taken = false;
    ::SetConsoleMode(g_saved.in, g_saved.inMode);
    ::SetConsoleMode(g_saved.out, g_saved.outMode);
    return Fail(failed);
  }
  ::SetConsoleCP(CP_UTF8);
  ::SetConsoleOutputCP(CP_UTF8);
  return Write(enter_);
}

void Terminal::Release() {
  if (!g_taken.exchange(false)) return;
  Restore();
}

std::optional<WindowSize> Terminal::Size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(HandleOf(out_), &info)) return std::nullopt;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (width <= 0 || height <= 0) return std::nullopt;
  return WindowSize{width, height};
}

Result<void> Terminal::Write(std::string_view bytes) const {
  return WriteAllFd(out_, bytes);
}

}  // namespace vesk::tui
