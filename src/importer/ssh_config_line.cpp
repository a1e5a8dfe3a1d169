/*
 * Splits one configuration line into a keyword and its unescaped arguments, without judging
 * whether they mean anything. SplitConfigLine moves one index from left to right and hands it by
 * reference to TakeArgument, so each continues where the other stopped.
 */
#include "importer/ssh_config_line.hpp"

#include <cctype>

namespace vesk::importer {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Blanks, CR and form feed, as OpenSSH strips them from the end of a line.
bool IsTrailing(char c) {
  return IsBlank(c) || c == '\r' || c == '\n' || c == '\f';
}

// One argument starting at s[i]; i ends after it.
Result<std::string> TakeArgument(std::string_view s, size_t& i) {
  std::string arg;
  char quote = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      // Stepping onto the next character drops the backslash; otherwise the backslash itself is
      // added, so C:\keys stays whole. Inside quotes a backslash before a blank is kept too.
      if (next == '\'' || next == '"' || next == '\\' || (quote == 0 && IsBlank(next))) ++i;
      arg += s[i];
    } else if (quote == 0 && IsBlank(c)) {
      break;
    } else if (quote == 0 && (c == '"' || c == '\'')) {
      // A quote may open in the middle of an argument: a"b c"d gives ab cd, and "" alone gives an
      // empty argument.
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else {
      arg += c;
    }
  }
  if (quote != 0) return Fail("引号不成对");
  return arg;
}

}  // namespace

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

Result<ConfigLine> SplitConfigLine(std::string_view line) {
  while (!line.empty() && IsTrailing(line.back())) line.remove_suffix(1);
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  ConfigLine out;
  if (i == line.size() || line[i] == '#') return out;
  const size_t start = i;
  while (i < line.size() && !IsBlank(line[i]) && line[i] != '=') ++i;
  out.keyword = std::string(line.substr(start, i - start));
  out.key = Lower(out.keyword);
  while (i < line.size() && IsBlank(line[i])) ++i;
  // Only one "=" is a separator, so "Port==22" yields the argument "=22".
  if (i < line.size() && line[i] == '=') ++i;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') break;
    auto arg = TakeArgument(line, i);
    if (!arg) return Fail(arg.error());
    out.args.push_back(std::move(*arg));
  }
  return out;
}

}  // namespace vesk::importer
