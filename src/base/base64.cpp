/*
 * Converts between bytes and Base64 text using one alphabet and a reverse table built from it at
 * compile time. Encoding packs three bytes into a 24-bit number and cuts it into four 6-bit
 * indexes; decoding reverses this and stops at the first group that breaks the rules. Empty input
 * gives empty output both ways.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace vesk {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> MakeReverse() {
  std::array<int8_t, 256> rev{};
  // -1 marks every byte outside the alphabet, "=" included, so misplaced padding fails as a bad
  // character.
  rev.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i) rev[static_cast<uint8_t>(kAlphabet[i])] = int8_t(i);
  return rev;
}
constexpr auto kReverse = MakeReverse();

}  // namespace

std::string Base64Encode(std::string_view bytes, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                       uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One leftover byte gives two characters and "==", two give three and "=".
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    if (rest == 2) out += kAlphabet[v >> 6 & 63];
    if (pad) out.append(3 - rest, '=');
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return Fail("illegal base64 data: length is not a multiple of 4");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    size_t padding = 0;
    if (last) {
      // "ab=c" does not end in "=", so padding stays 0 and the lookup rejects byte 2.
      if (text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    }
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) {
      int8_t d = 0;
      if (j < 4 - padding) {
        d = kReverse[static_cast<uint8_t>(text[i + j])];
        if (d < 0) {
          return Fail(Format("illegal base64 data at input byte %d", i + j));
        }
      }
      // Padding shifts in zeros, so the bytes keep their positions in v.
      v = v << 6 | uint32_t(d);
    }
    // Bits below the last full byte must be zero, so that each byte string has one encoding.
    if ((padding == 1 && (v & 0xff)) || (padding == 2 && (v & 0xffff))) {
      // "QQ==" gives 0x410000, the byte "A"; "QR==" gives 0x411000 and fails at byte 1.
      return Fail(Format("illegal base64 data at input byte %d", i + 3 - padding));
    }
    out += char(v >> 16);
    if (padding < 2) out += char(v >> 8 & 0xff);
    if (padding < 1) out += char(v & 0xff);
  }
  return out;
}

}  // namespace vesk
