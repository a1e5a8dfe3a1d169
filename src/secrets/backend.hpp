#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk::secrets {

// A secret store addressed by reference names: a connection's password under its ID, its key
// passphrase under KeyPassRef(ID).
class Backend {
 public:
  virtual ~Backend() = default;

  // Removes the secret; a reference that is not stored counts as success.
  virtual Result<void> Delete(const std::string& ref) = 0;
  // ErrSecretNotFound when nothing is stored, ErrSecretLocked while locked.
  virtual Result<std::string> Get(const std::string& ref) = 0;
  // False only for an encrypted file that has not been set up yet.
  virtual bool HasStore() const = 0;
  virtual bool Locked() const = 0;
  virtual std::string Name() const = 0;
  virtual Result<void> Put(const std::string& ref, const std::string& secret) = 0;
  // Opens the store; where none exists yet, creates one protected by the password.
  virtual Result<void> Unlock(const std::string& master_password) = 0;
  // One line the user must read after a successful Unlock (where set-up kept an unusable file),
  // or nothing; taking it clears it.
  virtual std::string TakeUnlockNotice() { return {}; }
};

// "secrets 后端已锁定,需要主密码", kind SecretLocked.
Error ErrSecretLocked();
// "密钥不存在", kind SecretNotFound.
Error ErrSecretNotFound();
// "主密码不正确", kind WrongPassword: Unlock's refusal of the password itself.
Error ErrWrongMasterPassword();

// The reference of a connection's key passphrase: the ID followed by "#keypass".
std::string KeyPassRef(std::string_view id);

// Probes the credential manager once and returns it when it works, otherwise the encrypted
// file "secrets.enc" in `dir`; where the other of the two holds secrets too (the file exists, or
// the credential manager is there but failed the probe), a secret missing from the chosen one is
// looked up there.
std::unique_ptr<Backend> Default(const std::string& dir);

}  // namespace vesk::secrets
