#include "importer/putty_sessions.hpp"

namespace vesk::importer {

// PuTTY keeps its sessions in the registry only on Windows; its Unix port's files are not read.
Result<std::vector<PuttyRegistrySession>> ReadPuttyRegistry() {
  return std::vector<PuttyRegistrySession>{};
}

}  // namespace vesk::importer
