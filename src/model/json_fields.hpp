#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::model {

// Helpers for reading the settings file leniently about names and strictly about types: member
// names match regardless of letter case, a null leaves the field as it was, and a value of the
// wrong type is an error naming where it was found ("connections[2].port").

// The name in the form names are compared in: ASCII letters in lower case, and the two non-ASCII
// letters that fold onto ASCII ones (U+017F long s, U+212A Kelvin sign) as "s" and "k".
std::string FoldName(std::string_view name);

// "where.member", or just the member at the top level.
std::string MemberPath(std::string_view where, std::string_view member);

// The error for a value that cannot go into a field of the given type.
Error WrongType(const nlohmann::ordered_json& value, std::string_view where, std::string_view type);

Result<void> ReadString(const nlohmann::ordered_json& value, std::string_view where,
                        std::string& into);
// Only integer literals that fit in 64 signed bits: 22.5, 1e3 and 2^63 are wrong types.
Result<void> ReadInt64(const nlohmann::ordered_json& value, std::string_view where, int64_t& into);

}  // namespace vesk::model
