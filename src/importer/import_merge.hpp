#pragma once

#include <string>
#include <vector>

#include "importer/imported_host.hpp"
#include "model/connection.hpp"
#include "store/store.hpp"

namespace vesk::importer {

// Readies a host for the import screen: forwards vesk cannot read and key files it must not
// take as they are move from the host into its notes.
void CheckImported(ImportedHost& host);

// Whether a saved connection has the host's host name, port and user.
bool AlreadySaved(const store::Config& cfg, const ImportedHost& host);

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
