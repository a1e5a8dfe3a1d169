/*
 * Fills the span chunk by chunk from the system-preferred generator and aborts on the first
 * failure.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/random.hpp"

namespace vesk::platform {

void FillRandom(std::span<unsigned char> out) {
  while (!out.empty()) {
    // ULONG has 32 bits, so the size is capped before the cast could truncate it.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(out.size(), 1 << 20));
    if (!BCRYPT_SUCCESS(
            ::BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::abort();
    }
    out = out.subspan(chunk);
  }
}

}  // namespace vesk::platform
