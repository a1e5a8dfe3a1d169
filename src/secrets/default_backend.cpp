#include "base/files.hpp"
#include "secrets/backend.hpp"
#include "secrets/cross_store_backend.hpp"
#include "secrets/file_backend.hpp"
#include "secrets/keyring_backend.hpp"

namespace vesk::secrets {

std::unique_ptr<Backend> Default(const std::string& dir) {
  // The choice holds for the whole process: a credential store that fails later makes single
  // operations fail rather than moving secrets elsewhere.
  static const keyringBackend::ProbeOutcome probe = keyringBackend::Probe();
  std::unique_ptr<fileBackend> file = newFileBackend(JoinPath(dir, "secrets.enc"));
  if (probe == keyringBackend::ProbeOutcome::kWorks) {
    if (!file->HasStore()) return std::make_unique<keyringBackend>();
    return std::make_unique<CrossStoreBackend>(std::make_unique<keyringBackend>(), std::move(file));
  }
  // A store that refused the probe may still hold what an earlier run saved there.
  if (probe == keyringBackend::ProbeOutcome::kNoStore) return file;
  return std::make_unique<CrossStoreBackend>(
      std::move(file), std::make_unique<keyringBackend>(keyringBackend::kProbeBound));
}

}  // namespace vesk::secrets
