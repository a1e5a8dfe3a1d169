#include <io.h>
#include <windows.h>

#include "base/handle_windows.hpp"
#include "console/mode_bits_windows.hpp"
#include "console/reset.hpp"

namespace vesk::console {

bool TakesEscapeSequences(int fd) {
  const HANDLE out = OsHandle(fd);
  DWORD mode = 0;
  return ::GetConsoleMode(out, &mode) && (mode & console_mode::kVirtualTerminalProcessing) != 0;
}

// The Windows console knows the alternate screen only as 1049, which leaves the cursor alone
// when the console is not on it.
const char* LeaveAlternateScreen() {
  return "\x1b[?1049l";
}

}  // namespace vesk::console
