/*
 * Reads the small pieces of JSON text that QuickJsonParser is built on: white space, string
 * contents with their escapes, and integers. A reader returns false both for malformed input and
 * for a token cut off by the end of the text; the parser asks for more in either case until the
 * final piece. Nothing is kept between calls, so a token cut short is read again from its start.
 */
#include "store/quick_json.hpp"

#include "base/json_text.hpp"
#include "base/utf8.hpp"

namespace vesk::store::quick_json {
namespace {

// Bytes that ReadString copies in runs; a quote, a backslash, a control byte or a non-ASCII byte
// ends the run and is handled by itself.
bool IsPlain(uint8_t c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a \u escape whose backslash is at text[pos].
bool ReadHexEscape(std::string_view text, size_t pos, uint32_t& unit) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return false;
  unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    unit = unit << 4 | static_cast<uint32_t>(digit);
  }
  return true;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which ReadUnicodeEscape ensures.
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A \u escape at text[pos], with the low half that must follow a high surrogate.
bool ReadUnicodeEscape(std::string_view text, size_t& pos, std::string& out) {
  uint32_t cp = 0;
  if (!ReadHexEscape(text, pos, cp)) return false;
  pos += 6;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    uint32_t low = 0;
    if (!ReadHexEscape(text, pos, low) || low < 0xDC00 || low > 0xDFFF) return false;
    pos += 6;
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  AppendUtf8(out, cp);
  return true;
}

}  // namespace

void SkipSpace(std::string_view text, size_t& pos) {
  while (pos < text.size()) {
    const char c = text[pos];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++pos;
  }
}

bool ReadString(std::string_view text, size_t& pos, std::string& out) {
  out.clear();
  while (pos < text.size()) {
    size_t run = pos;
    while (run < text.size() && IsPlain(static_cast<uint8_t>(text[run]))) ++run;
    out.append(text.substr(pos, run - pos));
    pos = run;
    if (pos == text.size()) return false;
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      if (pos + 1 == text.size()) return false;
      static constexpr std::string_view kEscaped = "\"\\/bfnrt";
      static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
      const char kind = text[pos + 1];
      if (kind == 'u') {
        if (!ReadUnicodeEscape(text, pos, out)) return false;
        continue;
      }
      // The two tables pair up by index: 'n' is at 5 in kEscaped, and kMeant[5] is the line feed.
      const size_t at = kEscaped.find(kind);
      if (at == std::string_view::npos) return false;
      out += kMeant[at];
      pos += 2;
      continue;
    }
    if (static_cast<uint8_t>(c) < 0x20) return false;
    char32_t cp = 0;
    const size_t n = DecodeUtf8At(text, pos, cp);
    if (n == 0) return false;
    out.append(text.substr(pos, n));
    pos += n;
  }
  return false;
}

// Moves `pos` only on success, though `magnitude` and `negative` are overwritten either way. A
// minus admits 2^63 itself, so -9223372036854775808 is read and -9223372036854775809 is not.
bool ReadInteger(std::string_view text, size_t& pos, uint64_t& magnitude, bool& negative) {
  size_t at = pos;
  negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  const size_t first = at;
  magnitude = 0;
  bool overflow = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    // The flag stays set once a step wraps, since later digits could bring the wrapped value back
    // into range. For 18446744073709551616 the addition of the last 6 sets it.
    overflow |= __builtin_mul_overflow(magnitude, 10, &magnitude);
    overflow |=
        __builtin_add_overflow(magnitude, static_cast<uint64_t>(text[at] - '0'), &magnitude);
    ++at;
  }
  const size_t digits = at - first;
  if (digits == 0) return false;
  // A leading zero ends the number there: what follows is the parser's error, not a digit.
  if (text[first] == '0' && digits > 1) return false;
  if (at < text.size() && (text[at] == '.' || text[at] == 'e' || text[at] == 'E')) return false;
  // Beyond 64 bits the library reads a floating-point number.
  if (overflow || (negative && magnitude > uint64_t{1} << 63)) return false;
  pos = at;
  return true;
}

}  // namespace vesk::store::quick_json
