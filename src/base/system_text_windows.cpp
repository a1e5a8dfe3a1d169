#include <winsock2.h>
#include <windows.h>

#include <utility>

#include "base/system_text.hpp"
#include "base/wide_windows.hpp"

namespace vesk {
namespace {

// The user's own Windows language already tells the rest; these few are the ones users meet
// most, told the same on every Windows.
constexpr std::pair<DWORD, SystemCause> kCodeCauses[] = {
    {WSAECONNREFUSED, SystemCause::kRefused},
    {WSAETIMEDOUT, SystemCause::kTimedOut},
    {ERROR_TIMEOUT, SystemCause::kTimedOut},
    {WSAEHOSTUNREACH, SystemCause::kHostUnreachable},
    {WSAENETUNREACH, SystemCause::kNetworkUnreachable},
    {WSAENETDOWN, SystemCause::kNetworkDown},
    {WSAECONNRESET, SystemCause::kReset},
    {WSAECONNABORTED, SystemCause::kAborted},
    {ERROR_BROKEN_PIPE, SystemCause::kBrokenPipe},
    {ERROR_FILE_NOT_FOUND, SystemCause::kNotFound},
    {ERROR_PATH_NOT_FOUND, SystemCause::kNotFound},
    {ERROR_ACCESS_DENIED, SystemCause::kAccessDenied},
    {ERROR_DIRECTORY, SystemCause::kNotADirectory},
    {ERROR_DISK_FULL, SystemCause::kDiskFull},
    {ERROR_HANDLE_DISK_FULL, SystemCause::kDiskFull},
    {ERROR_WRITE_PROTECT, SystemCause::kReadOnly},
    {ERROR_FILE_EXISTS, SystemCause::kExists},
    {ERROR_ALREADY_EXISTS, SystemCause::kExists},
    {ERROR_FILENAME_EXCED_RANGE, SystemCause::kNameTooLong},
    {ERROR_TOO_MANY_OPEN_FILES, SystemCause::kTooManyFiles},
    {ERROR_INVALID_HANDLE, SystemCause::kInvalidHandle},
    {ERROR_NOT_ENOUGH_MEMORY, SystemCause::kOutOfMemory},
    {WSAHOST_NOT_FOUND, SystemCause::kHostNotFound},
    {WSATRY_AGAIN, SystemCause::kResolveAgain},
    {WSANO_RECOVERY, SystemCause::kResolveFailed},
    {WSANO_DATA, SystemCause::kNoAddress},
    {WSATYPE_NOT_FOUND, SystemCause::kBadPort},
    {WSA_NOT_ENOUGH_MEMORY, SystemCause::kOutOfMemory},
    {WSAEADDRINUSE, SystemCause::kAddressInUse},
    {WSAEADDRNOTAVAIL, SystemCause::kAddressNotAvailable},
};

std::string FormatMessageText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function allocates the text and stores its address through the buffer
  // argument, hence the cast of a pointer to a pointer; the memory is released with LocalFree.
  // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are given for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A length of 0 means failure and gives an empty description, which the caller checks for.
  std::string description = length > 0 ? Narrow(std::wstring_view(buffer, length)) : "";
  ::LocalFree(buffer);
  // System messages usually end in a line break, which would split the sentence they are put in.
  while (!description.empty() &&
         std::string_view("\r\n ").find(description.back()) != std::string_view::npos) {
    description.pop_back();
  }
  return description;
}

}  // namespace

std::string SystemErrorText(int code) {
  // Windows codes are unsigned, so a negative int is compared and printed as its DWORD value.
  const DWORD value = static_cast<DWORD>(code);
  for (const auto& [known, cause] : kCodeCauses) {
    if (known == value) return std::string(CauseText(cause));
  }
  std::string description = FormatMessageText(value);
  // Only a code without any message is wrapped, with its number; a description that was found is
  // returned as it is.
  if (description.empty()) return OtherSystemText("Windows error " + std::to_string(value));
  return description;
}

// The resolver's failures are Winsock codes already in the table, so the second argument is not
// needed.
std::string ResolverErrorText(int code, int) {
  return SystemErrorText(code);
}

std::optional<std::string> KnownSystemText(std::string_view) {
  return std::nullopt;
}

}  // namespace vesk
