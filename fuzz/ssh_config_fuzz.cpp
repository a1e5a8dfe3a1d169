// ssh_config is written by hand and by other tools, and may pull in further files: reading it
// must never crash or hang, a refusal is one line naming the file and the line, and every host
// it yields is one vesk can show and save.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "importer/ssh_config.hpp"

namespace {

using namespace vesk::importer;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const size_t n = vesk::DecodeUtf8At(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void CheckHost(const ImportedHost& h, int depth) {
  Check(depth <= 9);
  Check(Utf8(h.name) && Utf8(h.host) && Utf8(h.user) && Utf8(h.identity));
  Check(h.port >= 1 && h.port <= 65535);
  if (h.jump) CheckHost(*h.jump, depth + 1);
}

}  // namespace

// Input: the main file, then after each "\n@@\n" one more file, named inc0, inc1, ... so that
// Include lines reach them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> files;
  size_t start = 0;
  for (int n = -1;; ++n) {
    const size_t sep = input.find("\n@@\n", start);
    const std::string name = n < 0 ? "/h/.ssh/config" : "/h/.ssh/inc" + std::to_string(n);
    files[name] = std::string(input.substr(start, sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 4;
  }
  SshConfigSource source;
  source.home = "/h";
  source.local_user = "me";
  source.read = [&](const std::string& path) -> vesk::Result<std::optional<std::string>> {
    const auto found = files.find(path);
    if (found == files.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  };
  source.glob = [&](const std::string& pattern) {
    std::vector<std::string> out;
    for (const auto& [path, text] : files) {
      if (path == pattern || (pattern.ends_with('*') && path.starts_with(pattern.substr(0, pattern.size() - 1)))) {
        out.push_back(path);
      }
    }
    return out;
  };
  const auto read = ReadSshConfig("/h/.ssh/config", source);
  if (!read) {
    const std::string& text = read.error().Text();
    Check(text.find('\n') == std::string::npos);
    Check(text.starts_with("/h/.ssh/") || text.starts_with("读取 "));
    return 0;
  }
  for (const auto& e : read->entries) {
    Check(e.line >= 1);
    Check(!e.host.name.empty());
    CheckHost(e.host, 0);
  }
  return 0;
}
