#include <unistd.h>

#include "console/reset.hpp"

namespace vesk::console {

bool TakesEscapeSequences(int fd) {
  return isatty(fd) != 0;
}

// 1047 rather than 1049: on a terminal that is not on the alternate screen, leaving 1049 moves
// the cursor back to wherever a program once saved it.
const char* LeaveAlternateScreen() {
  return "\x1b[?1047l";
}

}  // namespace vesk::console
