/*
 * Asks the terminal driver for the window size; a zero in either dimension counts as none.
 */
#include <sys/ioctl.h>

#include "console/console.hpp"

namespace vesk::console {

std::optional<Size> ConsoleSize(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return Size{ws.ws_col, ws.ws_row};
}

}  // namespace vesk::console
