/*
 * Checks the key derivation against fixed reference values, and that sealed text opens only
 * unchanged and under the same key. Sealed text is Base64 over a 12-byte nonce followed by the
 * authenticated ciphertext, and several cases are built around that layout.
 */
#include "secrets/sealing.hpp"

#include <gtest/gtest.h>

#include "base/base64.hpp"

namespace vesk::secrets {
namespace {

std::string Hex(const Key& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < Key::Size(); ++i) {
    // High half of the byte first, so 0xd7 becomes "d7".
    out += kDigits[key.Data()[i] >> 4];
    out += kDigits[key.Data()[i] & 0xF];
  }
  return out;
}

Key TestKey() {
  Key key;
  for (size_t i = 0; i < Key::Size(); ++i) key.Data()[i] = static_cast<unsigned char>(i);
  return key;
}

// Reference values from the Python argon2-cffi binding of the same parameters.
TEST(DeriveKey, MatchesArgon2idWithTheFileParameters) {
  EXPECT_EQ(Hex(*deriveKey("主密码", "0123456789abcdef")),
            "d7956c7de80937f121a72ccea5223bfd1f871d95e10e9f739872595c2479a1ee");
  // The password is taken as typed: a trailing blank is part of it.
  EXPECT_EQ(Hex(*deriveKey("主密码 ", "0123456789abcdef")),
            "ef07e56eee592645aee47e24593cf31aebbd895a984519fbbe171873fed7bbd0");
}

TEST(Seal, RoundTripsWithAFreshNonceEachTime) {
  const Key key = TestKey();
  const auto first = seal(key, "vesk-secrets-verify");
  const auto second = seal(key, "vesk-secrets-verify");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 64u);
  EXPECT_NE(*first, *second);
  // The nonces themselves differ, not just the ciphertext after them.
  EXPECT_NE(Base64Decode(*first)->substr(0, 12), Base64Decode(*second)->substr(0, 12));
  EXPECT_EQ(open(key, *first).value_or("?"), "vesk-secrets-verify");
  EXPECT_EQ(open(key, *seal(key, "")).value_or("?"), "");
}

TEST(Open, RejectsWhatWasNotSealedUnderTheKey) {
  const std::string k_auth_failed = "密文认证失败,密钥不对或数据已被改动";
  const Key key = TestKey();
  const std::string sealed = *seal(key, "secret");
  Key other = TestKey();
  // A single changed bit in the key, and likewise in the sealed data below, must be enough for
  // rejection.
  other.Data()[0] ^= 1;
  std::string flipped = *Base64Decode(sealed);
  flipped.back() ^= 1;

  struct Case {
    std::string text;
    // A reference, so the keys declared above must outlive the cases.
    const Key& key;
    std::string error;
  };
  // 11 bytes cannot hold a nonce and fail on length; 20 bytes hold one plus 8 more and get as far
  // as authentication.
  const Case cases[] = {
      {sealed, other, k_auth_failed},
      {Base64Encode(flipped), key, k_auth_failed},
      {Base64Encode(std::string(11, 'x')), key, "密文长度异常"},
      {Base64Encode(std::string(20, 'x')), key, k_auth_failed},
  };
  for (const auto& c : cases) {
    const auto opened = open(c.key, c.text);
    ASSERT_FALSE(opened) << c.text;
    EXPECT_EQ(opened.error().Text(), c.error) << c.text;
  }
  const auto not_base64 = open(key, "@@@@");
  ASSERT_FALSE(not_base64);
  // The decoder's own error is passed on unchanged.
  EXPECT_EQ(not_base64.error().Text(), Base64Decode("@@@@").error().Text());
}

}  // namespace
}  // namespace vesk::secrets
