#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk {

// Standard Base64 (RFC 4648 alphabet); `pad` adds the "=" padding.
std::string Base64Encode(std::string_view bytes, bool pad = true);

// Strict decoding of padded standard Base64: no blanks, no stray characters, correct padding.
Result<std::string> Base64Decode(std::string_view text);

}  // namespace vesk
