/*
 * Builds the errors the back ends share, each with its own ErrorKind so that callers need not
 * compare message texts.
 */
#include "secrets/backend.hpp"

namespace vesk::secrets {

Error ErrSecretLocked() {
  return Error("secrets 后端已锁定,需要主密码", ErrorKind::kSecretLocked);
}

Error ErrSecretNotFound() {
  return Error("密钥不存在", ErrorKind::kSecretNotFound);
}

Error ErrWrongMasterPassword() {
  return Error("主密码不正确", ErrorKind::kWrongPassword);
}

// The id "a1" gives "a1#keypass".
std::string KeyPassRef(std::string_view id) {
  return std::string(id) + "#keypass";
}

}  // namespace vesk::secrets
