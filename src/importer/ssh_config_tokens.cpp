/*
 * Expands a leading tilde and percent tokens in one pass over the text, failing on the first token
 * without a value.
 */
#include "importer/ssh_config_tokens.hpp"

namespace vesk::importer {

Result<std::string> ExpandTokens(std::string_view text, const std::map<char, std::string>& values,
                                 const std::string& home) {
  std::string out;
  if (text == "~" || text.starts_with("~/")) {
    out = home;
    text.remove_prefix(1);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) return Fail("末尾的 % 后缺少记号");
    const char token = text[++i];
    if (token == '%') {
      out += '%';
    } else if (const auto found = values.find(token); found != values.end()) {
      // Inserted text is not scanned again, so a "%" inside a value stays as it is; likewise "%%h"
      // gives "%h".
      out += found->second;
    } else {
      return Fail(Format("无法识别的记号 %%%s", std::string(1, token)));
    }
  }
  return out;
}

}  // namespace vesk::importer
