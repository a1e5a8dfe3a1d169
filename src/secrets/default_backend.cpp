#include "base/files.hpp"
#include "secrets/backend.hpp"
#include "secrets/file_backend.hpp"
#include "secrets/keyring_backend.hpp"

namespace vesk::secrets {

std::unique_ptr<Backend> Default(const std::string& dir) {
  // The choice holds for the whole process: a credential store that fails later makes single
  // operations fail rather than moving secrets elsewhere.
  static const bool use_keyring = keyringBackend::available();
  if (use_keyring) return std::make_unique<keyringBackend>();
  return newFileBackend(JoinPath(dir, "secrets.enc"));
}

}  // namespace vesk::secrets
