#pragma once

#include <vector>

#include "base/error.hpp"
#include "sshclient/auth.hpp"

struct ssh_session_struct;

namespace vesk::sshclient {

// Runs user authentication on a session whose key exchange is done: methods in list order,
// each at most once and only while the server names it as one that may continue; a partial
// success goes on with the next untried method.
Result<void> Authenticate(ssh_session_struct* session, const std::vector<AuthMethod>& methods);

}  // namespace vesk::sshclient
