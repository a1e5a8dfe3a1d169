#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

// A key pair written by ssh-keygen.
struct KeyFiles {
  std::string private_path;
  std::string public_path;
  std::string public_line;  // "TYPE BASE64 COMMENT" from the .pub file, without the line feed
};

// Makes a key of `type` ("ed25519", "ecdsa" or "rsa") named `name` in `dir` with ssh-keygen.
// An empty passphrase leaves it unprotected; `pem` writes the PEM format (-m PEM) instead of
// OpenSSH's own. Throws when ssh-keygen fails.
KeyFiles MakeKey(const std::string& dir, const std::string& name, std::string_view type,
                 std::string_view passphrase = {}, bool pem = false);

// Runs a program (no shell) and returns its exit status; output goes to the test's stderr.
int RunProgram(const std::vector<std::string>& argv);

// An unused TCP port on 127.0.0.1 at the time of the call.
int FreePort();

}  // namespace vesk::test
