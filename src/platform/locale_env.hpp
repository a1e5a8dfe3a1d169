#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vesk::platform {

// The locale variables passed to a remote shell, as OpenSSH's client on Debian passes them
// ("SendEnv LANG LC_*"): LANG and every LC_* of this process's environment, in its order.
// None on Windows, whose own OpenSSH client passes none: its locale is no POSIX locale.
std::vector<std::pair<std::string, std::string>> LocaleEnvironment();

}  // namespace vesk::platform
