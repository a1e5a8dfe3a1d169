#pragma once

#include <openssl/crypto.h>

#include <array>
#include <string>
#include <string_view>

#include "base/error.hpp"

// The cryptography of "secrets.enc": Argon2id key derivation and AES-256-GCM sealing.
namespace vesk::secrets {

// Sealed under the key at every write and compared after opening to prove a typed master
// password. Fixed so that every implementation of the file format agrees on it.
inline constexpr std::string_view kVerifierText = "vesk-secrets-verify";

// A 32-byte AES-256 key, wiped when it goes away.
class Key {
 public:
  Key() = default;
  Key(const Key&) = default;
  Key& operator=(const Key&) = default;
  ~Key() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  unsigned char* Data() { return bytes_.data(); }
  const unsigned char* Data() const { return bytes_.data(); }
  static constexpr size_t Size() { return 32; }

 private:
  std::array<unsigned char, 32> bytes_{};
};

// Bytes from the system's cryptographically secure random source.
Result<std::string> RandomBytes(size_t count);

// Argon2id (version 0x13): 1 pass, 64 MiB, 4 lanes, over the password's bytes as typed. Fails
// only when libargon2 refuses (no memory, or a salt shorter than its minimum of 8 bytes).
Result<Key> deriveKey(std::string_view password, std::string_view salt);

// Base64 of nonce ‖ ciphertext ‖ tag, with a fresh 12-byte nonce and no associated data.
Result<std::string> seal(const Key& key, std::string_view plaintext);

// The plaintext of a sealed text: Base64 errors as they are, "密文长度异常" under 12 bytes, and
// an error when authentication fails.
Result<std::string> open(const Key& key, std::string_view text);

}  // namespace vesk::secrets
