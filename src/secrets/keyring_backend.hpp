#pragma once

#include "secrets/backend.hpp"

namespace vesk::secrets {

// The system's credential store of the logged-on user. It keeps no state of its own and is always
// open. Entries of the program's earlier name (service "tarnwick") move to "vesk" as they are read
// and vanish on every write or delete of the same reference.
class keyringBackend : public Backend {
 public:
  // Writes, reads back and deletes a probe entry; true when the read succeeded. Answers within
  // about a second and never starts a bus or a keyring daemon.
  static bool available();

  Result<void> Delete(const std::string& ref) override;
  Result<std::string> Get(const std::string& ref) override;
  bool HasStore() const override { return true; }
  bool Locked() const override { return false; }
  std::string Name() const override { return "系统凭据管理器"; }
  Result<void> Put(const std::string& ref, const std::string& secret) override;
  Result<void> Unlock(const std::string& /*masterPassword*/) override { return {}; }
};

}  // namespace vesk::secrets
