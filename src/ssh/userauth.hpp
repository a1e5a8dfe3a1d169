#pragma once

#include <chrono>
#include <vector>

#include "base/error.hpp"
#include "ssh/auth.hpp"

struct ssh_session_struct;

namespace vesk::ssh {

// What a server may take of authentication before the client gives up on it. The time counts
// the server's part only: waiting for the user's answers is not limited.
struct AuthLimits {
  int kbd_rounds = 20;
  std::chrono::milliseconds server_time{60'000};
  // An agent may wait for the user to confirm or touch a token before it signs; that wait is
  // not the server's.
  std::chrono::milliseconds agent_sign{60'000};
};

// Runs user authentication on a session whose key exchange is done: methods in list order,
// each at most once and only while the server names it as one that may continue; a partial
// success goes on with the next untried method. A server past `limits`, or one that ends the
// connection, ends it at once.
Result<void> Authenticate(ssh_session_struct* session, const std::vector<AuthMethod>& methods,
                          const AuthLimits& limits = {});

}  // namespace vesk::ssh
