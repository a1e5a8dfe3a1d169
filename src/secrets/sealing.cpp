/*
 * Derives keys from passwords and seals or opens short texts with AES-256-GCM through OpenSSL. A
 * caller gets a Key from deriveKey, using a salt that RandomBytes can supply, and passes it to
 * seal and open. The sealed text carries its own nonce and tag, so open needs nothing but the key
 * and that text. Failures are returned as errors, and the OpenSSL error queue is emptied when one
 * of its calls fails.
 */
#include "secrets/sealing.hpp"

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "base/base64.hpp"
#include "base/scrub.hpp"

namespace vesk::secrets {
namespace {

constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Reports the oldest queued error, then drops the rest so that a later failure does not pick up a
// stale message. With an empty queue the default text stays.
Error OpenSslError(std::string_view what) {
  char detail[256] = "未知错误";
  if (const unsigned long code = ERR_get_error(); code != 0) {
    ERR_error_string_n(code, detail, sizeof detail);
  }
  ERR_clear_error();
  return Error(Format("%s: %s", what, detail));
}

Error AuthenticationFailed() {
  return Error("密文认证失败,密钥不对或数据已被改动");
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* Bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}

}  // namespace

Result<std::string> RandomBytes(size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(Bytes(out), static_cast<int>(count)) != 1) {
    return Fail(OpenSslError("安全随机数生成失败"));
  }
  return out;
}

Result<Key> deriveKey(std::string_view password, std::string_view salt) {
  Key key;
  // The memory cost is in KiB: 64 * 1024 = 65536 KiB, or 64 MiB. Changing any of the three costs
  // yields a different key for the same password and salt, so existing files would no longer open.
  const int rc = argon2id_hash_raw(1, 64 * 1024, 4, password.data(), password.size(), salt.data(),
                                   salt.size(), key.Data(), Key::Size());
  if (rc != ARGON2_OK) return Fail(Format("密钥派生失败: %s", argon2_error_message(rc)));
  return key;
}

Result<std::string> seal(const Key& key, std::string_view plaintext) {
  auto nonce = RandomBytes(kNonceBytes);
  if (!nonce) return Fail(nonce.error());
  Cipher ctx(EVP_CIPHER_CTX_new());
  std::string out = *nonce;
  // GCM ciphertext is as long as its plaintext. For the 19 bytes of kVerifierText this makes 12 +
  // 19 + 16 = 47 bytes, with the body at offset 12 and the tag at 31.
  out.resize(kNonceBytes + plaintext.size() + kTagBytes);
  unsigned char* body = Bytes(out) + kNonceBytes;
  int written = 0;
  int final_written = 0;
  // The order matters: the tag can be fetched only after EncryptFinal has completed it. A null
  // context stops the chain before OpenSSL uses it.
  if (ctx == nullptr ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Data(), Bytes(*nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), body, &written, Bytes(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body + written, &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plaintext.size()) !=
          1) {
    return Fail(OpenSslError("加密失败"));
  }
  return Base64Encode(out);
}

Result<std::string> open(const Key& key, std::string_view text) {
  auto raw = Base64Decode(text);
  if (!raw) return Fail(raw.error());
  if (raw->size() < kNonceBytes) return Fail("密文长度异常");
  // 28 bytes is the shortest valid input, an empty plaintext; 12 to 27 bytes hold a nonce but no
  // complete tag.
  if (raw->size() < kNonceBytes + kTagBytes) return Fail(AuthenticationFailed());
  const std::string_view sealed(*raw);
  const std::string_view nonce = sealed.substr(0, kNonceBytes);
  const std::string_view body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  // A copy, because the ctrl call below takes a non-const pointer.
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  std::string plain(body.size(), '\0');
  Cipher ctx(EVP_CIPHER_CTX_new());
  int written = 0;
  if (ctx == nullptr ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Data(), Bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), Bytes(plain), &written, Bytes(body),
                        static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, Bytes(tag)) != 1) {
    Scrub(plain);
    return Fail(OpenSslError("解密失败"));
  }
  int final_written = 0;
  // The tag is checked here, so it has to be set before this call, and plain may not be used until
  // it succeeds. A wrong key and altered data fail alike.
  if (EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + written, &final_written) != 1) {
    // What was decrypted is unauthenticated and must not linger.
    Scrub(plain);
    ERR_clear_error();
    return Fail(AuthenticationFailed());
  }
  return plain;
}

}  // namespace vesk::secrets
