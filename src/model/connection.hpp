#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/timestamp.hpp"

namespace vesk::model {

// How a connection authenticates. Any other text is kept and shown unchanged.
using AuthType = std::string;
inline constexpr std::string_view kAuthPassword = "password";
inline constexpr std::string_view kAuthKey = "key";
inline constexpr std::string_view kAuthKeyPassword = "key+password";
inline constexpr std::string_view kAuthAgent = "agent";

// Authentication settings; never a secret itself, only references into the secret store.
struct Auth {
  AuthType Type;
  std::string KeyPath;
  std::string PasswordRef;
  std::string KeyPassphraseRef;

  bool operator==(const Auth&) const = default;
};

// A saved or quickly typed SSH destination. A plain value: copies are independent.
struct Connection {
  std::string ID;
  std::string Name;
  std::string Group;
  std::string Host;
  int64_t Port = 0;
  std::string Username;
  model::Auth Auth;
  std::string Note;
  // How the connection is reached and what its session carries besides the shell; all optional
  // in the file and left out there when empty.
  std::string jump;                   // the ID of the saved connection one hop before this one
  std::vector<std::string> forwards;  // entries as ParseForward reads them
  bool forward_only = false;          // no pty and no shell, only the forwards
  bool agent_forward = false;         // the target may use vesk's agent proxy
  std::optional<Timestamp> LastConnectedAt;

  // "user@host:port", for display only (an IPv6 host is not bracketed).
  std::string Address() const;
  // The Chinese label of a known auth type, or the type text itself.
  std::string AuthLabel() const;
  bool UsesKey() const;

  bool operator==(const Connection&) const = default;
};

// 12 bytes from the system CSPRNG as 24 lowercase hex digits.
std::string NewID();

// The logged-in user's name without any domain part; "root" when unknown.
std::string defaultUsername();

// Parses "[user@]host[:port]" into a new password connection with a fresh ID.
Result<Connection> ParseTarget(std::string_view target);

}  // namespace vesk::model
