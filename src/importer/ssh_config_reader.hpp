#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "importer/ssh_config.hpp"

namespace vesk::importer {

// The condition a line stands under: the Host patterns (lower case, "!" kept) of its block and
// of every block an Include was read in. A Match block never applies.
struct Guard {
  std::vector<std::string> patterns;
  bool never = false;
  const Guard* parent = nullptr;

  // Whether this block and the ones around it all apply to the host `name` (lower case).
  bool Matches(const std::string& name) const;
  // A guard of the chain that only literal names can pass, when there is one: the blocks under
  // it need to be tried only for those names.
  const Guard* Literal() const;
};

struct Place {
  int file = 0;  // index into the files read
  int line = 0;
};

// One setting line as read.
struct Directive {
  std::string key;      // lower case
  std::string keyword;  // as written
  std::vector<std::string> args;
  const Guard* guard = nullptr;  // null: applies to every host
  Place at;
};

// A concrete name on a Host line.
struct HostAlias {
  std::string name;
  const Guard* guard = nullptr;
  Place at;
};

// Reads a file and what it includes into one list of settings, each with its condition.
class SshConfigReader {
 public:
  explicit SshConfigReader(const SshConfigSource& source);
  SshConfigReader(const SshConfigReader&) = delete;
  SshConfigReader& operator=(const SshConfigReader&) = delete;

  // Reads the file at `path`, if there is one: true when there was.
  Result<bool> ReadFile(const std::string& path, int depth, const Guard* outer);
  Result<void> Parse(std::string_view text, const std::string& path, int depth,
                     const Guard* outer);

  const std::vector<Directive>& Directives() const { return directives_; }
  const std::vector<HostAlias>& Aliases() const { return aliases_; }
  const std::vector<std::string>& Files() const { return files_; }
  std::vector<std::string>& Notes() { return notes_; }

 private:
  Result<void> Include(const std::string& pattern, int depth, const Guard* outer);
  static bool IsNever(const Guard* guard);
  static bool IsAbsolute(std::string_view path);

  const SshConfigSource& source_;
  std::deque<Guard> guards_;  // stable addresses for the pointers above
  std::vector<Directive> directives_;
  std::vector<HostAlias> aliases_;
  std::vector<std::string> files_;
  std::vector<std::string> notes_;
  uint64_t total_bytes_ = 0;
};

}  // namespace vesk::importer
