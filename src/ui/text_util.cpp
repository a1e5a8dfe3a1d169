#include "ui/text_util.hpp"

#include "tui/text.hpp"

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
  const std::u32string runes = tui::DecodeUtf8(text);
  size_t begin = 0;
  size_t end = runes.size();
  while (begin < end && IsSpace(runes[begin])) ++begin;
  while (end > begin && IsSpace(runes[end - 1])) --end;
  return tui::EncodeUtf8(std::u32string_view(runes).substr(begin, end - begin));
}

}  // namespace vesk::ui
