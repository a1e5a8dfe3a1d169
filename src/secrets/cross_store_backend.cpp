/*
 * Presents two secret stores as one. Get turns to the second store only when the first answers
 * not-found or locked; GetOther sets other_failed_ on any different error there, and Other then
 * hides that store from later reads, writes and deletes. Unlock and TakeUnlockNotice ignore that
 * flag.
 */
#include "secrets/cross_store_backend.hpp"

#include <utility>

namespace vesk::secrets {
namespace {

bool IsNotFound(const Error& err) {
  return err.Is(ErrorKind::kSecretNotFound);
}

bool IsLocked(const Error& err) {
  return err.Is(ErrorKind::kSecretLocked);
}

}  // namespace

// Both stores must be non-null, as Unlock and TakeUnlockNotice use them unchecked.
CrossStoreBackend::CrossStoreBackend(std::unique_ptr<Backend> chosen,
                                     std::unique_ptr<Backend> other)
    : chosen_(std::move(chosen)), other_(std::move(other)) {}

Backend* CrossStoreBackend::Other() {
  return other_failed_ ? nullptr : other_.get();
}

Result<std::string> CrossStoreBackend::GetOther(const std::string& ref) {
  Backend* other = Other();
  if (other == nullptr) return Fail(ErrSecretNotFound());
  auto found = other->Get(ref);
  if (!found && !IsNotFound(found.error()) && !IsLocked(found.error())) other_failed_ = true;
  return found;
}

Result<std::string> CrossStoreBackend::Get(const std::string& ref) {
  auto found = chosen_->Get(ref);
  if (found || (!IsNotFound(found.error()) && !IsLocked(found.error()))) return found;
  const bool chosen_locked = IsLocked(found.error());
  auto elsewhere = GetOther(ref);
  if (elsewhere) return elsewhere;
  // Locked wins over not-found: the caller may then ask for the master password and try again.
  if (chosen_locked || IsLocked(elsewhere.error())) return Fail(ErrSecretLocked());
  return Fail(ErrSecretNotFound());
}

Result<void> CrossStoreBackend::Put(const std::string& ref, const std::string& secret) {
  // Written first, so that a failed write leaves the other store's copy in place.
  if (auto put = chosen_->Put(ref, secret); !put) return put;
  if (Backend* other = Other(); other != nullptr && !other->Locked()) (void)other->Delete(ref);
  return {};
}

Result<void> CrossStoreBackend::Delete(const std::string& ref) {
  if (Backend* other = Other(); other != nullptr && !other->Locked()) (void)other->Delete(ref);
  return chosen_->Delete(ref);
}

Result<void> CrossStoreBackend::Unlock(const std::string& master_password) {
  // With both stores locked, a first successful call opens the chosen one and a second call the
  // other.
  if (!chosen_->Locked() && other_->Locked()) return other_->Unlock(master_password);
  return chosen_->Unlock(master_password);
}

std::string CrossStoreBackend::TakeUnlockNotice() {
  // If both stores hold a notice, the other one's stays for the next call.
  std::string notice = chosen_->TakeUnlockNotice();
  return notice.empty() ? other_->TakeUnlockNotice() : notice;
}

}  // namespace vesk::secrets
