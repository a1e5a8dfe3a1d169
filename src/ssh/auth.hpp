#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "console/prompter.hpp"
#include "model/connection.hpp"
#include "secrets/backend.hpp"

struct ssh_key_struct;

namespace vesk::agent {
struct AgentLogin;
}  // namespace vesk::agent

namespace vesk::ssh {

// A private key ready to sign.
using Signer = std::shared_ptr<ssh_key_struct>;

// Yields a key passphrase; asked only once the key turns out to be protected.
using PassphraseSource = std::function<Result<std::string>()>;

// One keyboard-interactive question as the server sent it.
struct KbdQuestion {
  std::string text;
  bool echo = false;
};

// One entry of the ordered list handed to the handshake.
struct AuthMethod {
  // kAgent is "publickey" with the keys of the user's SSH agent.
  enum class Kind { kPublicKey, kPassword, kKeyboardInteractive, kAgent };
  Kind kind = Kind::kPassword;
  Signer signer;                                  // PublicKey
  std::function<Result<std::string>()> password;  // Password: fixed or asked when tried
  // KeyboardInteractive: one answer per question, in order.
  std::function<Result<std::vector<std::string>>(const std::vector<KbdQuestion>&)> answer;
  std::shared_ptr<agent::AgentLogin> agent;  // Agent
  // Tried only once the server has accepted an earlier method as a partial success.
  bool after_partial = false;

  // The SSH method name: "publickey", "password", "keyboard-interactive".
  const char* Name() const;
};

// The methods the connection's auth type calls for, in order; reads the key (and asks its
// passphrase when needed) or lists the agent's keys now, but asks a password only when the
// method is tried.
Result<std::vector<AuthMethod>> authMethods(console::Prompter& prompter, secrets::Backend* store,
                                            const model::Connection& conn);

// The stored secret, or nothing when the store is absent, the reference empty or Get fails.
std::optional<std::string> storedSecret(secrets::Backend* store, const std::string& ref);

// Reads an OpenSSH or PEM private key (ed25519, ECDSA, RSA), asking `passphrase` at most once
// and only for a protected key.
Result<Signer> loadSigner(const std::string& path, const PassphraseSource& passphrase);

// "~" and paths beginning with "~/" or "~\" relative to the home directory, cleaned; any other
// path, or any path when the home directory is unknown, unchanged.
std::string expandHome(const std::string& path);

}  // namespace vesk::ssh
