#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "console/prompter.hpp"

namespace vesk::ssh {

// A server's public key: its SSH type name and wire encoding.
struct PublicKey {
  std::string type;
  std::string blob;
};

// Where a connection goes: the host as configured (no brackets) and the port.
struct HostPort {
  std::string host;
  int port = 22;
  // The address text errors and questions show: "web01:22", "[fe80::1]:2222".
  std::string Address() const;
};

// Accepts (success) or refuses (the reason) the server's key for the host dialed; the peer's
// resolved address is not consulted.
using HostKeyCheck = std::function<Result<void>(const HostPort& host, const PublicKey& key)>;

// Prepares the known_hosts file at `path` (directory 0700 and empty file 0600 when missing),
// reads it once, and returns the trust-on-first-use check over its contents.
Result<HostKeyCheck> hostKeyCallback(const std::string& path, console::Prompter& prompter);

// "SHA256:" and the unpadded Base64 of the SHA-256 of the wire encoding, as OpenSSH shows it.
std::string Fingerprint(std::string_view blob);

// The host field written for a host: "web01", "[web01]:2222", "fe80::1", "[fe80::1]:2222".
std::string NormalizeHost(const HostPort& host);

}  // namespace vesk::ssh
