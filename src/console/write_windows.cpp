#include <io.h>
#include <windows.h>

#include <algorithm>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "console/write.hpp"

namespace vesk::console {

Result<void> WriteToConsole(int fd, const char* data, size_t len) {
  const HANDLE out = OsHandle(fd);
  while (len > 0) {
    // WriteFile takes a DWORD count; a console may also take less than it was given.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(len, 1 << 30));
    DWORD written = 0;
    if (!::WriteFile(out, data, chunk, &written, nullptr)) {
      return Fail(SystemError(::GetLastError(), "写入终端"));
    }
    if (written == 0) return Fail(SystemError(ERROR_WRITE_FAULT, "写入终端"));
    data += written;
    len -= written;
  }
  return {};
}

bool TakesAtOnce(int /*fd*/, size_t /*len*/) {
  return false;
}

}  // namespace vesk::console
