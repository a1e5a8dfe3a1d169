#include "sshclient/visible_text.hpp"

#include <cstdint>
#include <cstdio>

namespace vesk::sshclient {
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

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point; 0
// for a byte that starts none (stray continuation, overlong form, surrogate, cut sequence).
size_t Decode(std::string_view text, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t len = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string VisibleText(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t c = 0;
    const size_t n = Decode(text, c);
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

}  // namespace vesk::sshclient
