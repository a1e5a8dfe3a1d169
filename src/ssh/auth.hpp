#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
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

// One round of keyboard-interactive questions with the server's name and instruction for it.
struct KbdRound {
  std::string name;
  std::string instruction;
  std::vector<KbdQuestion> questions;
};

// "publickey" with a private key read from its file.
struct KeyAuth {
  Signer signer;
};
// "publickey" with the keys of the user's SSH agent.
struct AgentAuth {
  std::shared_ptr<agent::AgentLogin> login;
};
// "password": the stored one, or asked when the method is tried.
struct PasswordAuth {
  std::function<Result<std::string>()> password;
};
// "keyboard-interactive": one answer per question, in order.
struct KbdAuth {
  std::function<Result<std::vector<std::string>>(const KbdRound&)> answer;
};

// One entry of the ordered list handed to the handshake.
struct AuthMethod {
  std::variant<KeyAuth, AgentAuth, PasswordAuth, KbdAuth> way;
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
