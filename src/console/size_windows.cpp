/*
 * Works out the window size from the console's screen buffer information, and gives none when that
 * query fails.
 */
#include <io.h>
#include <windows.h>

#include "base/handle_windows.hpp"
#include "console/console.hpp"

namespace vesk::console {

// The visible window, not the whole scroll-back buffer.
std::optional<Size> ConsoleSize(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE console = OsHandle(fd);
  if (!::GetConsoleScreenBufferInfo(console, &info)) return std::nullopt;
  // Both edges are inclusive, hence the 1: Left 0 and Right 79 make 80 columns.
  const int cols = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (cols <= 0 || rows <= 0) return std::nullopt;
  return Size{cols, rows};
}

}  // namespace vesk::console
