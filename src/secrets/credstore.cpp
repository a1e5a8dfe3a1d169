#include "secrets/credstore.hpp"

#include "secrets/credstore_system.hpp"
#include "base/scrub.hpp"

namespace vesk::secrets::credstore {
namespace {

// The limits of a Windows generic credential, applied everywhere so that a secret stored on one
// platform could be stored on any.
constexpr size_t kMaxSecretBytes = 2560;
constexpr size_t kMaxServiceBytes = 512;

}  // namespace

Result<void> WriteEntry(const std::string& service, const std::string& ref,
                        const std::string& secret, Deadline deadline) {
  if (secret.size() > kMaxSecretBytes || service.size() >= kMaxServiceBytes) {
    return Fail("data passed to Set was too big");
  }
  return system::Write(service, ref, secret, deadline);
}

Result<std::string> ReadEntry(const std::string& service, const std::string& ref,
                              Deadline deadline) {
  return system::Read(service, ref, deadline);
}

Result<void> DeleteEntry(const std::string& service, const std::string& ref, Deadline deadline) {
  auto found = ReadEntry(service, ref, deadline);
  if (!found) return Fail(found.error());
  Scrub(*found);
  return system::Remove(service, ref, deadline);
}

bool Reachable(Deadline deadline) {
  return system::Reachable(deadline);
}

}  // namespace vesk::secrets::credstore
