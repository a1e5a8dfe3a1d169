#include "console/reset.hpp"

#include <string>

#include "console/write.hpp"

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
  text += "\x1b[?1004l";  // focus reporting
  text += "\x1b[?1l";     // normal cursor keys
  text += "\x1b>";        // numeric keypad
  // The full scroll region; setting it moves the cursor home, so the cursor is kept around it.
  text += "\x1b" "7" "\x1b[r" "\x1b" "8";
  text += "\x1b[4l";   // replace, not insert
  text += "\x1b[?7h";  // autowrap
  text += "\x1b[0m";   // no colours or attributes
  text += "\x1b(B\x0f";  // ASCII in G0, and G0 in use
  text += "\x1b[?25h";   // cursor shown; last, as Wine's console hides it while taking the others
  return text;
}

}  // namespace

void ResetConsole(int fd) {
  // Nowhere to tell of a failure; the session's end is reported all the same.
  if (TakesEscapeSequences(fd)) (void)WriteAll(fd, ConsoleResetSequence());
}

}  // namespace vesk::console
