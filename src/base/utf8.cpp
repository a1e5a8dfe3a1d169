/*
 * Decodes UTF-8 strictly and builds trimming and last-character removal on that decoder. Text is
 * walked backwards by trying short lengths from the end until one decodes to exactly that many
 * bytes.
 */
#include "base/utf8.hpp"

namespace vesk {
namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only code points past
  // U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

size_t DecodeUtf8At(std::string_view s, size_t i, char32_t& cp) {
  if (i >= s.size()) return 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const size_t len = Utf8SequenceLength(byte(0));
  // `i` is below the size here, so the subtraction cannot wrap.
  if (len == 0 || s.size() - i < len) return 0;
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E4 BD A0 gives 4, then 0x13D, then 0x4F60.
  char32_t c = byte(0) & kLeadBits[len];
  for (size_t k = 1; k < len; ++k) {
    if (!IsContinuation(byte(k))) return 0;
    c = c << 6 | (byte(k) & 0x3F);
  }
  // Rejects overlong forms: E0 80 AF yields 0x2F, below the 0x800 that three bytes must reach.
  // `cp` is written only on success.
  if (c < kSmallest[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  cp = c;
  return len;
}

void DropLastUtf8Char(std::string& s) {
  if (s.empty()) return;
  // The last character starts at most three bytes before the end.
  for (size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    char32_t cp = 0;
    // For C3 A9 the length 1 fails, as A9 is no lead byte, and 2 fits.
    if (DecodeUtf8At(s, s.size() - n, cp) == n) {
      s.resize(s.size() - n);
      return;
    }
  }
  s.pop_back();
}

namespace {

// Unicode's White_Space property.
bool IsUnicodeSpace(char32_t cp) {
  switch (cp) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Length of the white space character that ends at s[end - 1], or 0. No white space takes four
// bytes.
size_t SpaceEndingAt(std::string_view s, size_t end) {
  for (size_t n = 1; n <= 3 && n <= end; ++n) {
    char32_t cp = 0;
    // The first length that fits is the last character, so the answer is final even when it is no
    // space.
    if (DecodeUtf8At(s, end - n, cp) == n) return IsUnicodeSpace(cp) ? n : 0;
  }
  return 0;
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view s) {
  char32_t cp = 0;
  // Invalid bytes decode to 0 and end the trimming, so they are kept.
  for (size_t n; !s.empty() && (n = DecodeUtf8At(s, 0, cp)) != 0 && IsUnicodeSpace(cp);) {
    s.remove_prefix(n);
  }
  for (size_t n; !s.empty() && (n = SpaceEndingAt(s, s.size())) != 0;) s.remove_suffix(n);
  return s;
}

}  // namespace vesk
