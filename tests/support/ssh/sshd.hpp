#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/ssh/keys.hpp"
#include "support/temp_home.hpp"

namespace vesk::test {

// OpenSSH's sshd on 127.0.0.1 and a free port, with its own host key, configuration and
// authorized_keys in a temporary directory, for the user running the tests (root included).
// Key login only, unless a password is given: then sshd runs in a private mount namespace
// where the user's entry in /etc/shadow holds that password, so password login works without
// touching the machine's own accounts. Ready when the constructor returns; stopped by the
// destructor. Throws when sshd cannot be started.
class Sshd {
 public:
  // `hostKeyType` is "ed25519", "ecdsa" or "rsa"; `extra_config` holds further sshd_config lines
  // ("AuthenticationMethods publickey,password\n").
  explicit Sshd(std::string_view host_key_type = "ed25519", const std::string& password = "",
                const std::string& extra_config = "");
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;
  ~Sshd();

  int Port() const { return port_; }
  // The processes sshd runs for its connections (its descendants), to stop or kill them.
  std::vector<pid_t> SessionProcesses() const;
  // The host key as "TYPE BASE64" (no comment), the form a known_hosts line holds.
  const std::string& HostKey() const { return host_key_; }
  // The temporary directory holding sshd's files; free for the test's own keys too.
  const std::string& Dir() const { return dir_.Path(); }
  // The user sshd accepts (the current login name).
  const std::string& User() const { return user_; }
  // Lets the public key (a .pub line) log in.
  void Authorize(const std::string& public_line);
  // sshd's own log so far, for failure messages.
  std::string Log() const;

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string host_key_;
  std::string user_;
};

}  // namespace vesk::test
