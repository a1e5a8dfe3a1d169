#include "ui/text_util.hpp"

#include "base/utf8.hpp"

namespace vesk::ui {
namespace {

// Unicode's White_Space property.
bool IsSpace(char32_t r) {
  return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

}  // namespace

std::string TrimSpace(std::string_view text) {
  return std::string(TrimSpaceView(text));
}

std::string_view TrimSpaceView(std::string_view text) {
  char32_t cp = 0;
  for (size_t len; (len = DecodeUtf8At(text, 0, cp)) > 0 && IsSpace(cp);) text.remove_prefix(len);
  while (!text.empty()) {
    // The last character starts at most three continuation bytes before the end.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (text[start] & 0xC0) == 0x80) --start;
    if (DecodeUtf8At(text, start, cp) != text.size() - start || !IsSpace(cp)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

}  // namespace vesk::ui
