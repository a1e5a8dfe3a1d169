#include "secrets/keyring_backend.hpp"

#include "secrets/credstore.hpp"

namespace vesk::secrets {
namespace {

constexpr const char* kService = "vesk";
constexpr const char* kOldService = "tarnwick";

bool IsNotFound(const Error& err) {
  return err.Is(ErrorKind::kSecretNotFound);
}

credstore::Deadline After(std::chrono::milliseconds wait) {
  return std::chrono::steady_clock::now() + wait;
}

}  // namespace

keyringBackend::ProbeOutcome keyringBackend::Probe() {
  const auto deadline = std::chrono::steady_clock::now() + kProbeBound;
  // A failure at the deadline (the bus's own time-out may come a little early) is a store too
  // slow to use, not one that refuses.
  const auto failed = [&] {
    const bool timed_out = std::chrono::steady_clock::now() >= deadline - kProbeBound / 10;
    return timed_out ? ProbeOutcome::kNoStore : ProbeOutcome::kRefused;
  };
  const std::string ref = "probe-availability";
  if (!credstore::Reachable(deadline)) return ProbeOutcome::kNoStore;
  if (!credstore::WriteEntry(kService, ref, "x", deadline)) return failed();
  // Every vesk process probes with the same entry, so another one may have deleted it in between:
  // a store that answers "not found" works as well as one that gives the entry back.
  const auto read = credstore::ReadEntry(kService, ref, deadline);
  const bool answered = read || IsNotFound(read.error());
  const ProbeOutcome outcome = answered ? ProbeOutcome::kWorks : failed();
  // Removed whatever the read gave, with a bound of its own so that a read that used up the
  // first does not leave the entry behind.
  (void)credstore::DeleteEntry(kService, ref, After(kProbeBound));
  return outcome;
}

credstore::Deadline keyringBackend::Due() const {
  if (!patience_) return std::nullopt;
  return After(*patience_);
}

Result<void> keyringBackend::Put(const std::string& ref, const std::string& secret) {
  (void)credstore::DeleteEntry(kOldService, ref, Due());
  return credstore::WriteEntry(kService, ref, secret, Due());
}

Result<std::string> keyringBackend::Get(const std::string& ref) {
  auto current = credstore::ReadEntry(kService, ref, Due());
  if (current || !IsNotFound(current.error())) return current;
  auto old = credstore::ReadEntry(kOldService, ref, Due());
  if (!old) return Fail(ErrSecretNotFound());
  if (credstore::WriteEntry(kService, ref, *old, Due())) {
    (void)credstore::DeleteEntry(kOldService, ref, Due());
  }
  return old;
}

Result<void> keyringBackend::Delete(const std::string& ref) {
  (void)credstore::DeleteEntry(kOldService, ref, Due());
  if (auto removed = credstore::DeleteEntry(kService, ref, Due());
      !removed && !IsNotFound(removed.error())) {
    return removed;
  }
  return {};
}

}  // namespace vesk::secrets
