#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/system_text.hpp"

namespace vesk {
namespace {

constexpr std::pair<int, SystemCause> kErrnoCauses[] = {
    {ECONNREFUSED, SystemCause::kRefused},
    {ETIMEDOUT, SystemCause::kTimedOut},
    {EHOSTUNREACH, SystemCause::kHostUnreachable},
    {ENETUNREACH, SystemCause::kNetworkUnreachable},
    {ENETDOWN, SystemCause::kNetworkDown},
    {ECONNRESET, SystemCause::kReset},
    {ECONNABORTED, SystemCause::kAborted},
    {EPIPE, SystemCause::kBrokenPipe},
    {ENOENT, SystemCause::kNotFound},
    {EACCES, SystemCause::kAccessDenied},
    {EPERM, SystemCause::kNotPermitted},
    {ENOTDIR, SystemCause::kNotADirectory},
    {EISDIR, SystemCause::kIsADirectory},
    {ENOSPC, SystemCause::kDiskFull},
    {EDQUOT, SystemCause::kQuotaExceeded},
    {EROFS, SystemCause::kReadOnly},
    {EEXIST, SystemCause::kExists},
    {ENAMETOOLONG, SystemCause::kNameTooLong},
    {EMFILE, SystemCause::kTooManyFiles},
    {ENOTTY, SystemCause::kNotATerminal},
    {EIO, SystemCause::kIo},
    {ENOMEM, SystemCause::kOutOfMemory},
    {EADDRINUSE, SystemCause::kAddressInUse},
    {EADDRNOTAVAIL, SystemCause::kAddressNotAvailable},
};

// The codes under #ifdef are not defined on every system.
constexpr std::pair<int, SystemCause> kResolverCauses[] = {
    {EAI_NONAME, SystemCause::kHostNotFound},
    {EAI_AGAIN, SystemCause::kResolveAgain},
    {EAI_FAIL, SystemCause::kResolveFailed},
#ifdef EAI_NODATA
    {EAI_NODATA, SystemCause::kNoAddress},
#endif
#ifdef EAI_ADDRFAMILY
    {EAI_ADDRFAMILY, SystemCause::kNoAddress},
#endif
    {EAI_SERVICE, SystemCause::kBadPort},
    {EAI_MEMORY, SystemCause::kOutOfMemory},
};

}  // namespace

std::string SystemErrorText(int code) {
  for (const auto& [known, cause] : kErrnoCauses) {
    if (known == code) return std::string(CauseText(cause));
  }
  // The text is copied into the result at once, since a later strerror call may overwrite its
  // buffer.
  return OtherSystemText(std::strerror(code));
}

std::string ResolverErrorText(int code, int system_code) {
  // EAI_SYSTEM says only that the reason is in errno, so the saved value is looked up instead.
  if (code == EAI_SYSTEM) return SystemErrorText(system_code);
  for (const auto& [known, cause] : kResolverCauses) {
    if (known == code) return std::string(CauseText(cause));
  }
  return "名称解析失败(" + std::string(gai_strerror(code)) + ")";
}

std::optional<std::string> KnownSystemText(std::string_view description) {
  for (const auto& [code, cause] : kErrnoCauses) {
    // The whole text must be equal: "Connection reset by peer" matches ECONNRESET, but not with a
    // prefix before it. strerror follows the locale, so the description must come in the same
    // language.
    if (description == std::strerror(code)) return std::string(CauseText(cause));
  }
  return std::nullopt;
}

}  // namespace vesk
