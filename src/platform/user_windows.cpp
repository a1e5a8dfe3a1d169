#include <windows.h>
// lmcons.h needs the types of windows.h first.
#include <lmcons.h>

#include <cstdlib>

#include "base/wide_windows.hpp"
#include "platform/user.hpp"

namespace vesk::platform {

Result<std::string> HomeDir() {
  const wchar_t* home = ::_wgetenv(L"USERPROFILE");
  if (home == nullptr || *home == L'\0') return Fail("%userprofile% is not defined");
  return Narrow(home);
}

Result<std::string> LoginName() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  if (!::GetUserNameW(name, &size)) return Fail(SystemError(::GetLastError(), "GetUserNameW"));
  return Narrow(std::wstring_view(name, size - 1));  // the size counts the terminator
}

}  // namespace vesk::platform
