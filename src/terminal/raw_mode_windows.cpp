#include <io.h>
#include <windows.h>

#include "base/console_modes_windows.hpp"
#include "base/wide_windows.hpp"
#include "terminal/raw_mode.hpp"

namespace vesk::terminal {
namespace {

using namespace console_mode;

// One console per process: the control handler needs the saved mode without any object.
HANDLE savedConsole = nullptr;
DWORD savedMode = 0;

// Ctrl+Break and closing the window still end the process while the console is raw; the mode
// goes back first, because the console outlives us when it is shared with the manager.
BOOL WINAPI restoreOnEnd(DWORD /*event*/) {
  ::SetConsoleMode(savedConsole, savedMode);
  return FALSE;  // the next handler, in the end the default one, ends the process
}

}  // namespace

Result<std::unique_ptr<RawMode>> RawMode::Enter(int fd) {
  const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD saved = 0;
  if (!::GetConsoleMode(console, &saved)) {
    return Fail(SystemError(::GetLastError(), "GetConsoleMode"));
  }
  savedConsole = console;
  savedMode = saved;
  ::SetConsoleCtrlHandler(restoreOnEnd, TRUE);
  std::unique_ptr<RawMode> mode(new RawMode());
  const DWORD raw = (saved & ~(kProcessedInput | kLineInput | kEchoInput)) | kVirtualTerminalInput;
  if (!::SetConsoleMode(console, raw)) {
    return Fail(SystemError(::GetLastError(), "SetConsoleMode"));  // the destructor cleans up
  }
  return mode;
}

RawMode::~RawMode() {
  ::SetConsoleMode(savedConsole, savedMode);
  ::SetConsoleCtrlHandler(restoreOnEnd, FALSE);
}

}  // namespace vesk::terminal
