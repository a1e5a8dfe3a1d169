/*
 * Flattens a configuration file and the files it includes into one list of directives and one of
 * concrete host names, both in reading order. Parse handles the text line by line, Include expands
 * a pattern, and ReadFile leads back into Parse one level deeper. Conditions are not evaluated
 * here: each directive points to the Guard it stood under, and guards link to the block around
 * their Include, so a later Matches call can walk the chain. Those pointers lead into the reader's
 * own storage, so the reader must outlive the directives and aliases taken from it.
 */
#include "importer/ssh_config_reader.hpp"

#include <algorithm>
#include <cctype>

#include "base/utf8.hpp"
#include "importer/ssh_config_line.hpp"
#include "importer/ssh_config_settings.hpp"
#include "known_hosts/known_hosts.hpp"

namespace vesk::importer {
namespace {

// OpenSSH's own limit on nested Include.
constexpr int kMaxDepth = 16;

// Why the line's bytes cannot become a name or a path; empty when they can.
std::string BadBytes(std::string_view line) {
  for (size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte == 0) return "含有 NUL 字节";
    // Tab is the one control character let through; Parse strips the CR of a CRLF ending before
    // this check, which would otherwise refuse it.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return "含有控制字符";
    char32_t cp = 0;
    const size_t len = DecodeUtf8At(line, i, cp);
    if (len == 0) return "不是有效的 UTF-8 文本";
    i += len;
  }
  return "";
}

}  // namespace

bool Guard::Matches(const std::string& name) const {
  for (const Guard* g = this; g != nullptr; g = g->parent) {
    if (g->never) return false;
    bool hit = false;
    for (const std::string& pattern : g->patterns) {
      const bool negated = pattern.starts_with('!');
      if (!known_hosts::WildcardMatch(negated ? std::string_view(pattern).substr(1) : pattern,
                                    name)) {
        continue;
      }
      // A negated hit decides at once, whatever matched before it: "web* !web1" accepts web2 but
      // not web1. A block with only negated patterns never sets hit and so applies to no host.
      if (negated) return false;
      hit = true;
    }
    if (!hit) return false;
  }
  return true;
}

const Guard* Guard::Literal() const {
  for (const Guard* g = this; g != nullptr; g = g->parent) {
    // Negated patterns may hold wildcards, as they only narrow the set: "a b !c*" is still
    // literal, while "a *.lan" is not. The search goes from the innermost block outwards.
    const bool literal = std::ranges::none_of(g->patterns, [](const std::string& p) {
      return !p.starts_with('!') && HasWildcard(p);
    });
    if (literal && !g->never) return g;
  }
  return nullptr;
}

SshConfigReader::SshConfigReader(const SshConfigSource& source) : source_(source) {}

Result<bool> SshConfigReader::ReadFile(const std::string& path, int depth, const Guard* outer) {
  auto text = source_.read(path);
  if (!text) return Fail(Error::Wrap(text.error(), "读取 %s 失败: %w", path));
  if (!*text) return false;
  if (auto parsed = Parse(**text, path, depth, outer); !parsed) return Fail(parsed.error());
  return true;
}

Result<void> SshConfigReader::Parse(std::string_view text, const std::string& path, int depth,
                                    const Guard* outer) {
  if (text.size() > kSshConfigFileLimit) {
    return Fail(Format("%s 过大,超过 %d 字节的上限", path, kSshConfigFileLimit));
  }
  // The sum runs over all Parse calls of this reader, so many small files, or one file included
  // again and again, still reach the limit.
  total_bytes_ += text.size();
  if (total_bytes_ > kSshConfigTotalLimit) {
    return Fail(Format("%s 引入的文件合计超过 %d 字节的上限", path, kSshConfigTotalLimit));
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const int file = static_cast<int>(files_.size());
  files_.push_back(path);
  // Lines before the first Host or Match take the condition of the Include that brought the file
  // in, or none when outer is null.
  const Guard* current = outer;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const auto failed = [&](std::string_view why) {
      return Fail(Format("%s 第 %d 行: %s", path, number, std::string(why)));
    };
    if (const std::string bad = BadBytes(raw); !bad.empty()) return failed(bad);
    auto line = SplitConfigLine(raw);
    if (!line) return failed(line.error().Text());
    if (line->key.empty()) {
      if (!line->args.empty()) return failed("缺少关键字");
      continue;
    }
    const Place at{file, number};
    if (line->key == "host" || line->key == "match") {
      if (line->args.empty()) return failed(line->keyword + " 缺少参数");
      Guard& guard = guards_.emplace_back();
      // The parent is outer, not current: Host blocks within one file follow each other and do not
      // nest.
      guard.parent = outer;
      if (line->key == "match") {
        guard.never = true;
        notes_.push_back(Format("已跳过 Match 块(%s 第 %d 行)", path, number));
      } else {
        // Patterns are lowered because Matches expects a lower-case name; the alias below keeps
        // the spelling of the file.
        for (const std::string& pattern : line->args) guard.patterns.push_back(Lower(pattern));
        for (const std::string& alias : line->args) {
          const bool concrete = !alias.empty() && !alias.starts_with('!') && !HasWildcard(alias);
          if (concrete) aliases_.push_back({alias, &guard, at});
        }
      }
      // current is local to this call, so Host lines inside an included file do not change the
      // block that the lines after the Include belong to.
      current = &guard;
    } else if (line->key == "include") {
      if (line->args.empty()) return failed("Include 缺少参数");
      // Nothing under a Match block applies, so what it includes is never read.
      if (IsNever(current)) continue;
      // Counting the first file as depth 0, files at depths 0 to 15 are read and an Include at
      // depth 15 fails. This also stops a file that includes itself.
      if (depth + 1 >= kMaxDepth) return failed(Format("Include 嵌套超过 %d 层", kMaxDepth));
      for (const std::string& pattern : line->args) {
        auto included = Include(pattern, depth, current);
        // The error already names the included file, so this file's path and line are not added.
        if (!included) return Fail(included.error());
      }
    } else {
      // Checked while the line number is at hand, and under Match blocks as well, so a bad port
      // there still fails the file. HostSettings::Apply relies on this check.
      if (const std::string bad = CheckSetting(*line); !bad.empty()) return failed(bad);
      directives_.push_back({std::move(line->key), std::move(line->keyword),
                             std::move(line->args), current, at});
    }
  }
  return {};
}

bool SshConfigReader::IsNever(const Guard* guard) {
  for (const Guard* g = guard; g != nullptr; g = g->parent) {
    if (g->never) return true;
  }
  return false;
}

Result<void> SshConfigReader::Include(const std::string& pattern, int depth, const Guard* outer) {
  std::string full = pattern;
  if (full == "~" || full.starts_with("~/")) {
    full = source_.home + full.substr(1);
  } else if (!IsAbsolute(full)) {
    full = source_.home + "/.ssh/" + full;
  }
  const std::vector<std::string> paths = source_.glob(full);
  if (paths.empty()) notes_.push_back("Include 没有找到文件: " + pattern);
  for (const std::string& path : paths) {
    if (auto read = ReadFile(path, depth + 1, outer); !read) return Fail(read.error());
  }
  return {};
}

bool SshConfigReader::IsAbsolute(std::string_view path) {
  // "C:\x" and "C:/x" count as absolute, "C:x" does not.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return path.starts_with('/') || path.starts_with('\\') || drive;
}

}  // namespace vesk::importer
