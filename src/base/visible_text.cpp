#include "base/visible_text.hpp"

#include <cstdint>
#include <cstdio>

#include <utf8proc.h>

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

// Format characters draw nothing but can reorder what follows (the bidirectional controls
// U+061C, U+200E/F, U+202A–U+202E, U+2066–U+2069), hide text (zero-width characters, U+FEFF)
// or break a line (U+2028, U+2029).
bool Invisible(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_CF || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

}  // namespace

std::string IndentedServerText(std::string_view text) {
  std::string out = "  ";
  for (const char c : VisibleText(text, LineBreaks::kKeep)) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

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
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0) || Invisible(c);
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
