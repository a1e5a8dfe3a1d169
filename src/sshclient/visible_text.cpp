#include "sshclient/visible_text.hpp"

#include <utf8proc.h>

#include <cstdio>

namespace vesk::sshclient {
namespace {

std::string Hex(const char* form, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, form, value);
  return buf;
}

std::string EscapeControl(utf8proc_int32_t c) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return c < 0x80 ? Hex("\\x%02x", static_cast<unsigned>(c))
                      : Hex("\\u%04x", static_cast<unsigned>(c));
  }
}

}  // namespace

std::string VisibleText(std::string_view text, LineBreaks breaks) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {
      out += Hex("\\x%02x", *p);
      ++p;
      --left;
      continue;
    }
    const bool kept = breaks == LineBreaks::Keep && (c == '\n' || c == '\t');
    const bool control = c < 0x20 || (c >= 0x7f && c < 0xa0);
    if (control && !kept) {
      out += EscapeControl(c);
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    p += n;
    left -= n;
  }
  return out;
}

}  // namespace vesk::sshclient
