#include "platform/command_line_windows.hpp"

namespace vesk::platform {
namespace {

// Backslashes are literal except in front of a quote, where each pair stands for one backslash
// and an odd one escapes the quote.
void AppendQuoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = 2 * backslashes + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');  // the closing quote follows
  line += '"';
}

}  // namespace

Result<std::string> CommandLine(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("没有要运行的程序");
  if (argv[0].find('"') != std::string::npos) return Fail("程序路径不能含有引号: " + argv[0]);
  std::string line = '"' + argv[0] + '"';
  for (size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    AppendQuoted(line, argv[i]);
  }
  return line;
}

}  // namespace vesk::platform
