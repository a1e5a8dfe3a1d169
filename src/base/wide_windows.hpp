#pragma once

// Windows only: the conversions and error texts that every *_windows.cpp needs.
#include <windows.h>

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk {

// UTF-8 to UTF-16 for the system's W functions; invalid UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 from the system to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

// "OP PATH: the system's description of `code`" (OP and PATH left out when empty); kind
// NotFound for a missing file or directory.
Error SystemError(DWORD code, std::string_view op = {}, std::string_view path = {});

}  // namespace vesk
