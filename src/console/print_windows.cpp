#include <io.h>
#include <windows.h>

#include <algorithm>

#include "base/fd_io.hpp"
#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "console/print.hpp"

namespace vesk::console {

// A console is given the text as UTF-16, which it shows right whatever its code page; a file
// or a pipe gets the UTF-8 bytes unchanged. Nowhere is left to report a failure to.
void PrintTo(int fd, std::string_view text) {
  const HANDLE handle = OsHandle(fd);
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) {
    (void)WriteAllFd(fd, text);
    return;
  }
  const std::wstring wide = Widen(text);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(rest.size(), 1 << 14));
    if (!::WriteConsoleW(handle, rest.data(), want, &written, nullptr) || written == 0) return;
    rest.remove_prefix(written);
  }
}

}  // namespace vesk::console
