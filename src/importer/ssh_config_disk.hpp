#pragma once

#include <string>

#include "base/error.hpp"
#include "importer/ssh_config.hpp"

namespace vesk::importer {

// Reads from the disk, for a user whose home and login name are given.
SshConfigSource DiskSource(std::string home, std::string local_user);

// The current user's ~/.ssh/config (Windows: %USERPROFILE%\.ssh\config) and where it is read from.
struct UserSshConfig {
  std::string path;
  SshConfigSource source;
};
Result<UserSshConfig> CurrentUserSshConfig();

}  // namespace vesk::importer
