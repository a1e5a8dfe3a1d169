#include <io.h>
#include <windows.h>

#include <algorithm>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "console/write.hpp"

namespace vesk::console {

namespace {

// One call moves at most this much, which every kind of handle accepts.
constexpr size_t kChunk = 1 << 20;

}  // namespace

Result<void> WriteAll(int fd, std::string_view bytes) {
  const HANDLE out = OsHandle(fd);
  while (!bytes.empty()) {
    // A console may take less than it was given.
    const DWORD chunk = static_cast<DWORD>(std::min(bytes.size(), kChunk));
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr)) {
      return Fail(SystemError(::GetLastError(), "写入终端"));
    }
    if (written == 0) return Fail(SystemError(ERROR_WRITE_FAULT, "写入终端"));
    bytes.remove_prefix(written);
  }
  return {};
}

Result<void> WriteAll(int fd, std::span<const std::string_view> pieces) {
  for (const std::string_view piece : pieces) {
    if (auto written = WriteAll(fd, piece); !written) return written;
  }
  return {};
}

bool TakesAtOnce(int /*fd*/, size_t /*len*/) {
  return false;
}

}  // namespace vesk::console
