#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "importer/imported_host.hpp"

namespace vesk::importer {

// What reading an ssh_config needs from outside; tests and the fuzz target bring their own.
struct SshConfigSource {
  std::string home;        // "~" and "%d"; relative Include paths are under home/.ssh
  std::string local_user;  // "%u", and "%r" when no User is set
  // The file's text, or nothing when there is no such file.
  std::function<Result<std::optional<std::string>>(const std::string& path)> read;
  // The files an Include pattern names, sorted.
  std::function<std::vector<std::string>(const std::string& pattern)> glob;
};

// One concrete host of the file: a Host pattern without wildcards or negation.
struct SshConfigEntry {
  ImportedHost host;
  std::string file;
  int line = 0;
};

struct SshConfigHosts {
  bool found = true;                    // false: there is no such file
  std::vector<SshConfigEntry> entries;  // in the order of the files as Include reads them
  std::vector<std::string> notes;       // Match blocks skipped, Include patterns matching nothing
};

// The largest file read, and the most bytes read through Include altogether.
inline constexpr uint64_t kSshConfigFileLimit = uint64_t{16} << 20;
inline constexpr uint64_t kSshConfigTotalLimit = uint64_t{64} << 20;

// Reads `path` as OpenSSH reads a user's configuration: Include (globs, relative to ~/.ssh, 16
// levels deep), the first value of a setting winning, Host patterns with "*", "?" and "!"
// applying to the hosts they match, Match blocks skipped. A line that cannot be read fails the
// whole file with one line naming the file and the line number; nothing is half read.
Result<SshConfigHosts> ReadSshConfig(const std::string& path, const SshConfigSource& source);

// The same over text already read; Include still goes through `source`.
Result<SshConfigHosts> ParseSshConfig(std::string_view text, const std::string& path,
                                      const SshConfigSource& source);

}  // namespace vesk::importer
