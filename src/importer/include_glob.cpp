/*
 * Expands a path pattern one component at a time. GlobFiles starts from the root path and turns
 * its list of candidates into the next level's: MatchIn lists a directory for a wildcard
 * component, and a plain component is appended unchecked. The final test for a regular file drops
 * candidates that do not exist. An error while listing a directory ends that listing quietly.
 */
#include "importer/include_glob.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "base/utf8_path.hpp"
#include "importer/ssh_config_line.hpp"
#include "known_hosts/known_hosts.hpp"

namespace vesk::importer {
namespace {

namespace fs = std::filesystem;

// The entries of `dir` whose names match `part`.
std::vector<fs::path> MatchIn(const fs::path& dir, const std::string& part) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = Utf8FromPath(it->path().filename());
    if (name.starts_with('.') && !part.starts_with('.')) continue;
    if (known_hosts::WildcardMatch(part, name)) out.push_back(dir / it->path().filename());
  }
  return out;
}

}  // namespace

std::vector<std::string> GlobFiles(const std::string& pattern) {
  const fs::path whole = PathFromUtf8(pattern);
  if (!HasWildcard(pattern)) {
    // Named as written, so that a line's error names the file the way the Include did.
    std::error_code ec;
    if (fs::is_regular_file(whole, ec)) return {pattern};
    return {};
  }
  // A relative pattern starts from an empty path: "*.conf" makes MatchIn list ".", yet the result
  // is "a.conf", because names are joined to the empty path.
  std::vector<fs::path> found = {whole.root_path()};
  for (const fs::path& piece : whole.relative_path()) {
    const std::string part = Utf8FromPath(piece);
    std::vector<fs::path> next;
    for (const fs::path& at : found) {
      if (HasWildcard(part)) {
        std::ranges::move(MatchIn(at, part), std::back_inserter(next));
      } else {
        next.push_back(at / piece);
      }
    }
    found = std::move(next);
  }
  std::vector<std::string> out;
  for (const fs::path& path : found) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) out.push_back(Utf8FromPath(path));
  }
  std::ranges::sort(out);
  return out;
}

}  // namespace vesk::importer
