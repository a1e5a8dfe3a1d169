#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "store/store.hpp"

namespace vesk::store {

// The exact text of config.json for the configuration.
std::string EncodeConfig(const Config& cfg);

// Parses the text of config.json; the error is the parser's own message.
Result<Config> DecodeConfig(std::string_view text);

}  // namespace vesk::store
