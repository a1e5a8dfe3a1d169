#pragma once

#include <chrono>
#include <optional>

#include "secrets/backend.hpp"
#include "secrets/credstore.hpp"

namespace vesk::secrets {

// The system's credential store of the logged-on user. It keeps no state of its own and is always
// open. Entries of the program's earlier name (service "tarnwick") move to "vesk" as they are read
// and vanish on every write or delete of the same reference.
class keyringBackend : public Backend {
 public:
  // How long the probe waits for a credential store that is there but slow to answer.
  static constexpr std::chrono::milliseconds kProbeBound{5000};

  keyringBackend() = default;
  // Every call gives up after `patience`: for a store that failed the probe and is only looked
  // into beside the chosen one.
  explicit keyringBackend(std::chrono::milliseconds patience) : patience_(patience) {}

  enum class ProbeOutcome {
    kNoStore,  // none there, or one that did not answer within kProbeBound
    kRefused,  // there and answering, but the probe entry could not be written or read back
    kWorks,
  };
  // Writes, reads back and deletes a probe entry. Where there is no store (no session bus,
  // nobody serving the credential store, no library) it answers at once; a store that is there
  // gets kProbeBound. Never starts a bus or a keyring daemon.
  static ProbeOutcome Probe();
  // The probe found a working store.
  static bool available() { return Probe() == ProbeOutcome::kWorks; }

  Result<void> Delete(const std::string& ref) override;
  Result<std::string> Get(const std::string& ref) override;
  bool HasStore() const override { return true; }
  bool Locked() const override { return false; }
  std::string Name() const override { return "系统凭据管理器"; }
  Result<void> Put(const std::string& ref, const std::string& secret) override;
  Result<void> Unlock(const std::string& /*masterPassword*/) override { return {}; }

 private:
  credstore::Deadline Due() const;

  std::optional<std::chrono::milliseconds> patience_;
};

}  // namespace vesk::secrets
