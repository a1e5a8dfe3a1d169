#include <windows.h>

#include "base/handle_windows.hpp"
#include "base/wide_windows.hpp"
#include "known_hosts/file.hpp"

// The file takes the access list of its folder, which under the user's profile is the user's own;
// there are no permission bits to set.
namespace vesk::known_hosts {

Result<void> CreateIfMissing(const std::string& path) {
  const std::wstring wide = Widen(path);
  if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return {};
  const DWORD queried = ::GetLastError();
  if (queried != ERROR_FILE_NOT_FOUND) return {};
  OwnedHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
    return Fail(SystemError(::GetLastError(), "创建文件", path));
  }
  return {};
}

Result<void> AppendLine(const std::string& path, std::string_view line) {
  // Append-only access: every write lands at the end, as with O_APPEND.
  OwnedHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
  if (!file.Valid()) return Fail(SystemError(::GetLastError(), "打开文件", path));
  // A hand-edited file may lack its final line feed; gluing the entry onto that line would
  // make the whole file unreadable.
  std::string text;
  text.reserve(line.size() + 1);
  LARGE_INTEGER size{};
  char last = '\n';
  DWORD got = 0;
  if (::GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size.QuadPart - 1);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    if (::ReadFile(file.Get(), &last, 1, &got, &at) && got == 1 && last != '\n') {
      text.push_back('\n');
    }
  }
  text.append(line);
  DWORD written = 0;
  if (!::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return Fail(SystemError(::GetLastError(), "写入文件", path));
  }
  if (written != text.size()) return Fail(SystemError(ERROR_WRITE_FAULT, "写入文件", path));
  return {};
}

}  // namespace vesk::known_hosts
