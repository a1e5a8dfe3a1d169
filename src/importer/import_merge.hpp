#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "importer/imported_host.hpp"
#include "model/connection.hpp"
#include "store/store.hpp"

namespace vesk::importer {

// Readies a host for the import screen: forwards vesk cannot read and key files it must not
// take as they are move from the host into its notes.
void CheckImported(ImportedHost& host);

// The saved connections by host name (in any case), port and user, so that a file of many
// hosts against many saved connections is checked in time proportional to their sum.
class SavedAddresses {
 public:
  explicit SavedAddresses(const store::Config& cfg);
  // Whether a saved connection has the host's host name, port and user.
  bool Has(const ImportedHost& host) const { return !At(host).empty(); }
  // The indexes into the configuration of the connections at the host's address.
  const std::vector<size_t>& At(const ImportedHost& host) const;
  void Add(const model::Connection& conn, size_t index);

 private:
  std::unordered_map<std::string, std::vector<size_t>> by_address_;
};

struct MergeOutcome {
  int added = 0;    // the chosen hosts saved
  int skipped = 0;  // chosen hosts already saved meanwhile
  int hops = 0;     // connections saved only as jump hosts of the chosen ones
};

// Saves each chosen host as a connection of `group`, in the given order. A jump host is a saved
// connection with the same address and the same hop before it, or a new one; a host that is
// saved already (AlreadySaved) is skipped, so importing twice adds nothing. No secret is read
// or stored.
MergeOutcome MergeImported(store::Config& cfg, const std::vector<ImportedHost>& chosen,
                           const std::string& group);

}  // namespace vesk::importer
