#include <io.h>

#include <algorithm>

#include "base/fd_io.hpp"
#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"

namespace vesk {
namespace {

Result<HANDLE> HandleOf(int fd) {
  const HANDLE handle = OsHandle(fd);
  // -2: a descriptor of a console the process no longer has.
  if (handle == INVALID_HANDLE_VALUE || handle == reinterpret_cast<HANDLE>(-2)) {
    return Fail(SystemError(ERROR_INVALID_HANDLE));
  }
  return handle;
}

// One call moves at most this much, which every kind of handle accepts.
constexpr size_t kChunk = 1 << 20;

}  // namespace

Result<size_t> ReadFd(int fd, char* data, size_t size) {
  auto handle = HandleOf(fd);
  if (!handle) return Fail(handle.error());
  DWORD n = 0;
  if (!::ReadFile(*handle, data, static_cast<DWORD>(std::min(size, kChunk)), &n, nullptr)) {
    const DWORD err = ::GetLastError();
    // The writing end of a pipe has gone: that is the end of input.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;
    return Fail(SystemError(err));
  }
  return static_cast<size_t>(n);
}

}  // namespace vesk
