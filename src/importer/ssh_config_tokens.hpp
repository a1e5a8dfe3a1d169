#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::importer {

// Replaces "%%" and the "%x" tokens given in `values` (x -> text); another token is an error
// naming it. A leading "~" or "~/" becomes `home`.
Result<std::string> ExpandTokens(std::string_view text, const std::map<char, std::string>& values,
                                 const std::string& home);

}  // namespace vesk::importer
