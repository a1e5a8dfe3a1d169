#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::model {

// Splits "host:port" or "[host]:port" into host and port (either may be empty), or nothing when
// the text has no port or stray colons or brackets. Never trims.
std::optional<std::pair<std::string, std::string>> SplitHostPort(std::string_view t);

}  // namespace vesk::model
