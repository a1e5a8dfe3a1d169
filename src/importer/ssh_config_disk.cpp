/*
 * Connects the ssh_config parser to the real file system: the source it builds reads files through
 * ReadFile and expands Include patterns through GlobFiles, with the home directory and login name
 * stored beside them.
 */
#include "importer/ssh_config_disk.hpp"

#include "base/files.hpp"
#include "importer/include_glob.hpp"
#include "model/connection.hpp"
#include "platform/user.hpp"

namespace vesk::importer {

SshConfigSource DiskSource(std::string home, std::string local_user) {
  SshConfigSource source;
  source.home = std::move(home);
  source.local_user = std::move(local_user);
  source.read = [](const std::string& path) -> Result<std::optional<std::string>> {
    auto text = ReadFile(path, kSshConfigFileLimit);
    if (text) return std::optional<std::string>(std::move(*text));
    // A missing file becomes an empty optional, which the reader treats as "no such file"; other
    // failures are passed on as errors.
    if (text.error().Is(ErrorKind::kNotFound)) return std::optional<std::string>();
    return Fail(text.error());
  };
  source.glob = GlobFiles;
  return source;
}

Result<UserSshConfig> CurrentUserSshConfig() {
  auto home = platform::HomeDir();
  if (!home) return Fail(Error::Wrap(home.error(), "定位用户目录失败: %w"));
  return UserSshConfig{JoinPath(JoinPath(*home, ".ssh"), "config"),
                       DiskSource(*home, model::defaultUsername())};
}

}  // namespace vesk::importer
