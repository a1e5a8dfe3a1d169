/*
 * Keeps secrets as entries of the system's credential store under the service kService, and
 * carries over entries still filed under kOldService. Reads try the current service first and fall
 * back to the old one, moving what they find. The class holds no state, so each call goes straight
 * to credstore and nothing has to be unlocked beforehand.
 */
#include "secrets/keyring_backend.hpp"

#include <chrono>

#include "secrets/credstore.hpp"

namespace vesk::secrets {
namespace {

constexpr const char* kService = "vesk";
constexpr const char* kOldService = "tarnwick";

bool IsNotFound(const Error& err) {
  return err.Is(ErrorKind::kSecretNotFound);
}

}  // namespace

bool keyringBackend::available() {
  // Reachable, the write and the read share this one deadline, so a slow step leaves less time for
  // the next.
  const credstore::Deadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  const std::string ref = "probe-availability";
  if (!credstore::Reachable(deadline)) return false;
  if (!credstore::WriteEntry(kService, ref, "x", deadline)) return false;
  const bool read_back = credstore::ReadEntry(kService, ref, deadline).has_value();
  // Removed whatever the read gave, with a second of its own so that a read that used up the
  // first second does not leave the entry behind.
  (void)credstore::DeleteEntry(kService, ref,
                               std::chrono::steady_clock::now() + std::chrono::seconds(1));
  return read_back;
}

Result<void> keyringBackend::Put(const std::string& ref, const std::string& secret) {
  (void)credstore::DeleteEntry(kOldService, ref);
  return credstore::WriteEntry(kService, ref, secret);
}

Result<std::string> keyringBackend::Get(const std::string& ref) {
  auto current = credstore::ReadEntry(kService, ref);
  // Only a missing entry leads on to the old service; other errors are returned, so a failing
  // store is not mistaken for an absent secret.
  if (current || !IsNotFound(current.error())) return current;
  auto old = credstore::ReadEntry(kOldService, ref);
  if (!old) return Fail(ErrSecretNotFound());
  // The old entry goes only once the new one is written; if that write fails, the secret is still
  // returned and the next read tries the move again.
  if (credstore::WriteEntry(kService, ref, *old)) (void)credstore::DeleteEntry(kOldService, ref);
  return old;
}

// The old entry must go too, or a later Get would find it and bring the deleted secret back. An
// entry that is already absent counts as deleted.
Result<void> keyringBackend::Delete(const std::string& ref) {
  (void)credstore::DeleteEntry(kOldService, ref);
  if (auto removed = credstore::DeleteEntry(kService, ref);
      !removed && !IsNotFound(removed.error())) {
    return removed;
  }
  return {};
}

}  // namespace vesk::secrets
