#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "importer/imported_host.hpp"

namespace vesk::importer {

// One saved session as PuTTY keeps it: the registry key's name (escaped with %XX, as PuTTY
// writes it) and its values, strings and numbers apart; a value of another type is listed in
// `unreadable`.
struct PuttyRegistrySession {
  std::string key;
  std::map<std::string, std::string> text;
  std::map<std::string, uint32_t> number;
  std::vector<std::string> unreadable;
};

// Where PuTTY keeps its sessions, for the rows to say.
inline constexpr const char* kPuttySessionsKey = "HKCU\\Software\\SimonTatham\\PuTTY\\Sessions";

// The sessions under kPuttySessionsKey; none where there is no such key (and on every system
// but Windows). A key that exists but cannot be read is an error naming it.
Result<std::vector<PuttyRegistrySession>> ReadPuttyRegistry();

struct PuttyHost {
  ImportedHost host;
  std::string session;  // the session's name as PuTTY shows it
};

// The SSH sessions as hosts, in the registry's order ("Default Settings" is no session): host
// name, port, user, key file, port forwardings, agent forwarding, "no shell", and an SSH proxy
// as the jump host (a proxy host naming another session takes that session's settings).
std::vector<PuttyHost> PuttyHosts(const std::vector<PuttyRegistrySession>& sessions);

}  // namespace vesk::importer
