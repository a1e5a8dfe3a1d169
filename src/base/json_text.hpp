#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace vesk {

// Writes JSON the way every vesk file is written: members in insertion order, `indent` spaces per
// level (0 = compact), "[]"/"{}" for empty containers, no trailing line break. Inside strings
// "<", ">", "&", U+2028 and U+2029 become \u escapes, other non-ASCII stays UTF-8, and invalid
// UTF-8 is written as U+FFFD instead of failing.
std::string WriteJson(const nlohmann::ordered_json& value, int indent);

// One JSON string literal with the escapes above, quotes included.
std::string QuoteJson(std::string_view text);

}  // namespace vesk
