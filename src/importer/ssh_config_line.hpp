#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vesk::importer {

// One line of an ssh_config file: its keyword in lower case and as written, and its arguments
// with quotes and escapes removed. An empty or comment line has an empty keyword.
struct ConfigLine {
  std::string key;
  std::string keyword;
  std::vector<std::string> args;
};

// Splits a line as OpenSSH does: "Keyword value", "Keyword=value" or "Keyword = value";
// arguments separated by blanks, quoted with " or ', backslash escaping a quote, a backslash or
// a blank; a "#" that starts an argument ends the line. Trailing blanks and a CR are dropped.
Result<ConfigLine> SplitConfigLine(std::string_view line);

// ASCII lower case: keywords, and host names as OpenSSH compares them.
std::string Lower(std::string_view s);
// Whether a Host pattern has "*" or "?".
bool HasWildcard(std::string_view pattern);

}  // namespace vesk::importer
