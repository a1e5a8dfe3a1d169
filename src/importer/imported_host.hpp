#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::importer {

// A host as another program's settings describe it, in vesk's terms but not yet a saved
// connection: the import screen shows it and the merge turns it into one.
struct ImportedHost {
  std::string name;  // the alias, the session's name, or the hop as written
  std::string host;
  int64_t port = 22;
  std::string user;                 // empty when the settings name none
  std::string identity;             // the private key's path, empty for none
  bool identities_only = false;     // no agent: with no key, a password login
  std::shared_ptr<const ImportedHost> jump;  // the hop before this one
  std::vector<std::string> forwards;          // "L ...", "R ...", "D ..." entries
  bool forward_only = false;
  bool agent_forward = false;
  std::vector<std::string> not_imported;  // settings vesk has no use for, by name
  std::vector<std::string> notes;         // what the user should know about the row
  std::string error;                      // why the host cannot be imported; empty when it can
};

}  // namespace vesk::importer
