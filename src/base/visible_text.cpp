#include "base/visible_text.hpp"

#include <cstdint>
#include <cstdio>

#include "base/utf8.hpp"

namespace vesk {
namespace {

std::string Hex(const char* form, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, form, value);
  return buf;
}

std::string EscapeControl(char32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return Hex(c < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
  }
}

}  // namespace

std::string VisibleText(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const size_t n = DecodeUtf8At(text, 0, c);
    if (n == 0) {
      out += Hex("\\x%02x", static_cast<uint8_t>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const bool kept = breaks == LineBreaks::kKeep && (c == '\n' || c == '\t');
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (control && !kept) {
      out += EscapeControl(c);
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace vesk
