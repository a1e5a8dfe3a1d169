#include <io.h>
#include <windows.h>

#include "base/handle_windows.hpp"
#include "tui/terminal.hpp"

// Window sizes arrive as console input events, which the event source reads, so this form has
// no WatchResize or TakeResize.
namespace vesk::tui {

Terminal::~Terminal() {
  Release();
}

std::optional<WindowSize> Terminal::Size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(OsHandle(out_), &info)) {
    return std::nullopt;
  }
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (width <= 0 || height <= 0) return std::nullopt;
  return WindowSize{width, height};
}

}  // namespace vesk::tui
