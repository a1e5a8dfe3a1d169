#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "secrets/backend.hpp"
#include "secrets/file_format.hpp"
#include "secrets/sealing.hpp"

namespace vesk::secrets {

// All secrets in one file, "secrets.enc", sealed under a key derived from a master password. The
// file is read once at construction; the back end stays locked until Unlock, after which the
// whole table lives in memory and every change rewrites the file. The key and the table are wiped
// when the back end goes away.
class fileBackend : public Backend {
 public:
  explicit fileBackend(std::string path);
  fileBackend(const fileBackend&) = delete;
  fileBackend& operator=(const fileBackend&) = delete;
  ~fileBackend() override;

  Result<void> Delete(const std::string& ref) override;
  Result<std::string> Get(const std::string& ref) override;
  bool HasStore() const override { return exists_; }
  bool Locked() const override { return !key_.has_value(); }
  std::string Name() const override { return "加密文件(secrets.enc)"; }
  Result<void> Put(const std::string& ref, const std::string& secret) override;
  Result<void> Unlock(const std::string& master_password) override;
  std::string TakeUnlockNotice() override;

 private:
  Result<void> OpenStore(const std::string& master_password);
  Result<void> SetUp(const std::string& master_password);
  // Rewrites the file from the fields; the fields change only once the file is in place.
  Result<void> persist();
  // Applies one change to the table as the file holds it now and writes it, so that a secret
  // another vesk process saved meanwhile is kept; `change` is false when it changed nothing.
  Result<void> Change(const std::function<bool(SecretTable&)>& change);
  // Reads in what another process saved since this one last read or wrote the file.
  Result<void> TakeOthersChanges();

  std::string path_;
  std::optional<Key> key_;
  std::string salt_;
  std::string verifier_;
  std::string data_enc_;
  SecretTable data_;
  bool exists_ = false;
  // Where set-up kept an unusable file, for the user; empty once told.
  std::string kept_notice_;
};

// Never fails: a file that is missing or cannot be used counts as no store yet.
std::unique_ptr<fileBackend> newFileBackend(const std::string& path);

}  // namespace vesk::secrets
