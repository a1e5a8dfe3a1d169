#pragma once

#include <memory>

#include "secrets/backend.hpp"

namespace vesk::secrets {

// The store Default chose, with the other one beside it where that exists (a secrets file, or a
// credential store that failed the probe but is there): an earlier run may have chosen the other
// one and left secrets in it. Reads fall back to the other store, so such a secret is still found;
// writes go to the chosen store and drop what the other one held under the same reference, where
// that needs no master password, so that a stale copy never outlives a new one there.
class CrossStoreBackend : public Backend {
 public:
  CrossStoreBackend(std::unique_ptr<Backend> chosen, std::unique_ptr<Backend> other);

  Result<void> Delete(const std::string& ref) override;
  // The chosen store first; a reference it lacks, or cannot tell while locked, comes from the
  // other one. ErrSecretLocked when the secret may lie behind a master password not yet given.
  Result<std::string> Get(const std::string& ref) override;
  // The chosen store's: new secrets go there.
  bool HasStore() const override { return chosen_->HasStore(); }
  bool Locked() const override { return chosen_->Locked(); }
  std::string Name() const override { return chosen_->Name(); }
  Result<void> Put(const std::string& ref, const std::string& secret) override;
  // The chosen store while it is locked, otherwise the other one.
  Result<void> Unlock(const std::string& master_password) override;
  std::string TakeUnlockNotice() override;

 private:
  // The other store, or null once it has failed with anything but not-found or locked: a store
  // that hung or refused once is not waited for again in this process.
  Backend* Other();
  Result<std::string> GetOther(const std::string& ref);

  std::unique_ptr<Backend> chosen_;
  std::unique_ptr<Backend> other_;
  bool other_failed_ = false;
};

}  // namespace vesk::secrets
