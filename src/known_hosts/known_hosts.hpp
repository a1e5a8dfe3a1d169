#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace vesk::known_hosts {

enum class HostKeyStatus {
  kKnown,    // a matching entry holds the key
  kChanged,  // entries match the host, none with this key (another type included)
  kUnknown,  // no entry matches the host
  kRevoked,  // an "@revoked" entry holds the key
};

struct HostKeyMatch {
  HostKeyStatus status = HostKeyStatus::kUnknown;
  int line = 0;  // the deciding entry's line, for Known and Revoked
};

// The contents of an OpenSSH known_hosts file: plain, negated, wildcard and "[host]:port"
// patterns, hashed hosts ("|1|salt|HMAC-SHA1") and the "@revoked" and "@cert-authority"
// markers. Keys compare by their SSH wire encoding.
class KnownHosts {
 public:
  // Reads the whole text; a malformed line fails with an error naming `file` and the line.
  static Result<KnownHosts> Parse(std::string_view text, const std::string& file);

  // What the file says about the key (wire encoding) of `host` on `port`. Certificate
  // authorities vouch only for certificates, so their entries never match a plain key.
  HostKeyMatch Lookup(std::string_view host, int port, std::string_view key_blob) const;

  // The refusal for a revoked key, naming the file and the entry's line.
  Error RevokedError(const HostKeyMatch& match) const;

 private:
  enum class Marker { kNone, kCertAuthority, kRevoked };
  struct Entry {
    Marker marker = Marker::kNone;
    std::vector<std::string> patterns;  // "!" kept in front of negated ones
    std::string salt;                   // hashed entries: salt and HMAC, patterns empty
    std::string hash;
    std::string key_blob;
    int line = 0;
  };

  static Result<Entry> ParseEntry(std::string_view line, int number);
  static bool Matches(const Entry& entry, const std::string& host, int port);

  std::string file_;
  std::vector<Entry> entries_;
};

// Matches text against a pattern with "*" (any run) and "?" (any one byte).
bool WildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace vesk::known_hosts
