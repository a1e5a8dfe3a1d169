#include "console/reset.hpp"

#include <string>

#include "base/fd_io.hpp"

namespace vesk::console {
namespace {

std::string ConsoleResetSequence() {
  // CAN first: output cut off by a lost connection may have left a sequence half written.
  std::string text = "\x18";
  text += LeaveAlternateScreen();
  // Mouse reporting: X10, normal, button-event and any-event tracking, and the UTF-8, SGR and
  // urxvt encodings.
  for (const char* mode : {"9", "1000", "1002", "1003", "1005", "1006", "1015"}) {
    text += std::string("\x1b[?") + mode + "l";
  }
  text += "\x1b[?2004l";  // bracketed paste
  text += "\x1b[?1l";     // normal cursor keys
  text += "\x1b>";        // numeric keypad
  text += "\x1b[?25h";   // cursor shown; last, as Wine's console hides it while taking the others
  return text;
}

}  // namespace

void ResetConsole(int fd) {
  // Nowhere to tell of a failure; the session's end is reported all the same.
  if (TakesEscapeSequences(fd)) (void)WriteAllFd(fd, ConsoleResetSequence());
}

}  // namespace vesk::console
