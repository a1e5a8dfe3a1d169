#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

struct ssh_session_struct;

namespace vesk::ssh {

// The Chinese of libssh's error texts for what users meet often: the server closing or resetting
// the connection, a disconnect message (its reason kept), no algorithm in common, a time-out.
// Anything rarer keeps libssh's own words in parentheses.
std::string SshErrorText(std::string_view text);

// The session's last error, told as SshErrorText tells it.
Error SshError(ssh_session_struct* session);

}  // namespace vesk::ssh
