#include "base/utf8.hpp"

namespace vesk {
namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

size_t DecodeUtf8At(std::string_view s, size_t i, char32_t& cp) {
  if (i >= s.size()) return 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const size_t len = Utf8SequenceLength(byte(0));
  if (len == 0 || s.size() - i < len) return 0;
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t c = byte(0) & kLeadBits[len];
  for (size_t k = 1; k < len; ++k) {
    if (!IsContinuation(byte(k))) return 0;
    c = c << 6 | (byte(k) & 0x3F);
  }
  if (c < kSmallest[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  cp = c;
  return len;
}

void DropLastUtf8Char(std::string& s) {
  if (s.empty()) return;
  // The last character starts at most three bytes before the end.
  for (size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    char32_t cp = 0;
    if (DecodeUtf8At(s, s.size() - n, cp) == n) {
      s.resize(s.size() - n);
      return;
    }
  }
  s.pop_back();
}

}  // namespace vesk
