#pragma once

#include <string>

#include "base/error.hpp"

namespace vesk::platform {

// The current user's home directory: HOME on POSIX (the password database when unset),
// USERPROFILE on Windows.
Result<std::string> HomeDir();

// The current user's login name as the system reports it.
Result<std::string> LoginName();

}  // namespace vesk::platform
