// The one OpenSSL function the credential store's sources use, for the cross build, which has
// no OpenSSL for Windows. Builds with vcpkg use OpenSSL's own.
#pragma once

#include <windows.h>

#include <cstddef>

inline void OPENSSL_cleanse(void* ptr, std::size_t len) {
  ::SecureZeroMemory(ptr, len);
}
