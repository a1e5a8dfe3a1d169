/*
 * Measures, cuts, wraps and converts text by terminal cells. The functions that read UTF-8 share
 * no state and walk from the front: DecodeOne reads a character, RuneWidth gives its cells, and
 * EscapeLength lets DisplayWidth and Truncate step over styling. An unreadable byte is taken as
 * one character, so the walks move on whatever the input.
 */
#include "tui/text.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "base/utf8.hpp"

namespace vesk::tui {
namespace {

constexpr char kEsc = '\x1b';

// Decodes one character at the start of `text`, U+FFFD for a byte that starts none; `len` is set
// to the bytes it took (at least 1).
char32_t DecodeOne(std::string_view text, size_t& len) {
  char32_t cp = 0;
  len = DecodeUtf8At(text, 0, cp);
  if (len != 0) return cp;
  len = 1;
  return U'\uFFFD';
}

}  // namespace

void AppendUtf8(std::string& out, char32_t rune) {
  utf8proc_uint8_t buf[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(rune), buf);
  // utf8proc returns 0 for a value above U+10FFFF. The call cannot recurse further, as U+FFFD
  // itself encodes.
  if (n == 0) {
    AppendUtf8(out, U'\uFFFD');
    return;
  }
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

std::string EncodeUtf8(std::u32string_view runes) {
  // Reserved in full, so that the text (maybe a password) is never left behind by a regrowth.
  size_t bytes = 0;
  // A rune that cannot be encoded counts as 4 bytes here but is written as U+FFFD in 3, so the sum
  // is never too small.
  for (char32_t r : runes) bytes += r < 0x80 ? 1 : r < 0x800 ? 2 : r < 0x10000 ? 3 : 4;
  std::string out;
  out.reserve(bytes);
  for (char32_t r : runes) AppendUtf8(out, r);
  return out;
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t len = 0;
    out.push_back(DecodeOne(text, len));
    text.remove_prefix(len);
  }
  return out;
}

int RuneWidth(char32_t rune) {
  return std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(rune)));
}

size_t EscapeLength(std::string_view text) {
  if (text.empty() || text[0] != kEsc) return 0;
  if (text.size() == 1) return 1;
  if (text[1] == '[') {
    // CSI: parameter and intermediate bytes, then one final byte in @..~.
    for (size_t i = 2; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // For ESC [ 3 1 m the digits lie below 0x40, so the scan stops at m, index 4, and the length
      // is 5.
      if (c >= 0x40 && c <= 0x7e) return i + 1;
    }
    return text.size();
  }
  if (text[1] == ']') {
    // OSC: ended by BEL or ESC backslash.
    for (size_t i = 2; i < text.size(); ++i) {
      if (text[i] == '\a') return i + 1;
      if (text[i] == kEsc && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
    }
    return text.size();
  }
  return 2;
}

int DisplayWidth(std::string_view text) {
  int widest = 0;
  int line = 0;
  while (!text.empty()) {
    if (const size_t esc = EscapeLength(text)) {
      text.remove_prefix(esc);
      continue;
    }
    if (text[0] == '\n') {
      // A line is closed only by its newline, so the last one is compared at the return: "ab\ncde"
      // gives 2 here and 3 at the end.
      widest = std::max(widest, line);
      line = 0;
      text.remove_prefix(1);
      continue;
    }
    size_t len = 0;
    line += RuneWidth(DecodeOne(text, len));
    text.remove_prefix(len);
  }
  return std::max(widest, line);
}

std::string Truncate(std::string_view line, int width) {
  std::string out;
  int used = 0;
  bool styled = false;
  std::string_view rest = line;
  while (!rest.empty()) {
    if (const size_t esc = EscapeLength(rest)) {
      out.append(rest.substr(0, esc));
      styled = true;
      rest.remove_prefix(esc);
      continue;
    }
    size_t len = 0;
    const int w = RuneWidth(DecodeOne(rest, len));
    // A wide character that would cross the limit is left out whole: two 2-cell characters at
    // width 3 give one, 2 cells in all. Zero-width marks still pass when the line is full.
    if (used + w > width) break;
    used += w;
    out.append(rest.substr(0, len));
    rest.remove_prefix(len);
  }
  if (rest.empty()) return std::string(line);
  // An escape in the part cut off also counts, even if none was copied.
  if (styled || rest.find(kEsc) != std::string_view::npos) out += "\x1b[0m";
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t len = 0;
    const char32_t r = DecodeOne(text, len);
    // An encoded U+FFFD is three bytes long, so a length of 1 marks an unreadable byte.
    if (r == U'\uFFFD' && len == 1) {
      out.append(text.substr(0, 1));  // keep bytes we cannot read as they are
    } else {
      AppendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))));
    }
    text.remove_prefix(len);
  }
  return out;
}

std::vector<std::string> Wrap(std::string_view text, int width) {
  std::vector<std::string> out(1);
  int cells = 0;
  for (char32_t r : DecodeUtf8(text)) {
    const int w = RuneWidth(r);
    // The test on cells keeps a character wider than the limit from leaving an empty piece before
    // it.
    if (cells + w > width && cells > 0) {
      out.emplace_back();
      cells = 0;
    }
    AppendUtf8(out.back(), r);
    cells += w;
  }
  return out;
}

}  // namespace vesk::tui
