#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The causes of failure users meet often, told in Chinese whatever the system's language.
enum class SystemCause {
  kRefused,
  kTimedOut,
  kHostUnreachable,
  kNetworkUnreachable,
  kNetworkDown,
  kReset,
  kAborted,
  kBrokenPipe,
  kNotFound,
  kAccessDenied,
  kNotPermitted,
  kNotADirectory,
  kIsADirectory,
  kDiskFull,
  kQuotaExceeded,
  kReadOnly,
  kExists,
  kNameTooLong,
  kTooManyFiles,
  kNotATerminal,
  kInvalidHandle,
  kIo,
  kOutOfMemory,
  kAddressInUse,
  kAddressNotAvailable,
  // Name resolution.
  kHostNotFound,
  kResolveAgain,
  kResolveFailed,
  kNoAddress,
  kBadPort,
};

std::string_view CauseText(SystemCause cause);

// The text of a system error code (errno on POSIX, a Windows or Winsock error code on Windows):
// the Chinese of a common cause, and for the rest the system's own description, kept whole in
// parentheses.
std::string SystemErrorText(int code);

// The text of a name-resolution failure (a getaddrinfo code on POSIX, GetAddrInfoW's on
// Windows). `system_code` is errno as getaddrinfo left it, for EAI_SYSTEM.
std::string ResolverErrorText(int code, int system_code = 0);

// The Chinese of a common cause given by the system's own description of it, as a library
// hands it on (libssh's "Socket error: Connection reset by peer"); empty when it is none of them.
std::optional<std::string> KnownSystemText(std::string_view description);

// "系统错误(DESCRIPTION)": how anything rarer is told, the original words kept.
std::string OtherSystemText(std::string_view description);

}  // namespace vesk
