/*
 * Resolves the Host aliases of an ssh config into ImportedHost rows. ReadSshConfig and
 * ParseSshConfig fill an SshConfigReader; Collect then hands it to a Resolver, which groups the
 * directives into blocks and, for each alias, applies the matching ones and follows ProxyJump
 * through Resolve and Chain, which call each other. A failed Result ends the import, while a
 * host's own problem goes into its error field and the other rows go on. The Resolver builds its
 * index once, so the reader must be filled first.
 */
#include "importer/ssh_config.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "importer/ssh_config_reader.hpp"
#include "importer/ssh_config_settings.hpp"
#include "importer/ssh_config_tokens.hpp"

namespace vesk::importer {
namespace {

// The most hops before a host, as a saved chain may have.
constexpr int kMaxHops = 8;
// The most conditions tried while resolving a file's hosts: a file of many hosts under many
// wildcard blocks is refused with a line instead of taking minutes.
constexpr uint64_t kMaxChecks = 50'000'000;

// A run of consecutive settings under one condition.
struct Block {
  // Null when the settings apply to every host. first and end bound a half-open range of indexes
  // into the reader's Directives().
  const Guard* guard = nullptr;
  size_t first = 0;
  size_t end = 0;
};

// A hop as ProxyJump writes it: [ssh://][user@]host[:port], IPv6 in brackets.
struct HopText {
  // An empty user or a missing port leaves the choice to the hop's own settings in the file.
  std::string user;
  std::string host;
  std::optional<int64_t> port;
};

std::optional<HopText> ParseHop(std::string_view text) {
  if (text.starts_with("ssh://")) text.remove_prefix(6);
  if (text.ends_with('/')) text.remove_suffix(1);
  HopText hop;
  if (const size_t at = text.rfind('@'); at != std::string_view::npos) {
    hop.user = std::string(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  std::string_view port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    hop.host = std::string(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && (!rest.starts_with(':') || rest.size() == 1)) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
  } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    // The first colon splits, so an IPv6 address without brackets is refused: "fe80::1" leaves
    // ":1" as the port, which is no number.
    hop.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  } else {
    hop.host = std::string(text);
  }
  if (hop.host.empty()) return std::nullopt;
  // An empty port is an error only when a colon announced it: "host:" enters here and fails,
  // "host" does not.
  if (!port.empty() || text.ends_with(':')) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit without an error, so the test of `end` is what
    // refuses "22x".
    if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
      return std::nullopt;
    }
    hop.port = value;
  }
  return hop;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    // Empty pieces are kept, so "a,,b" gives an empty hop that ParseHop refuses. For the last
    // piece comma is npos, and substr cuts the huge length to what is left.
    out.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

std::string TooLong() {
  return Format("跳板链超过 %d 跳", kMaxHops);
}

int Hops(const ImportedHost& host) {
  int hops = 0;
  for (const ImportedHost* at = host.jump.get(); at != nullptr; at = at->jump.get()) ++hops;
  return hops;
}

class Resolver {
 public:
  Resolver(const SshConfigReader& reader, const SshConfigSource& source)
      : reader_(reader), source_(source) {
    const auto& all = reader.Directives();
    for (size_t i = 0; i < all.size(); ++i) {
      // Blocks are split where the guard pointer changes. A guard that returns after another one
      // starts a new block, which keeps the settings in file order.
      if (blocks_.empty() || blocks_.back().guard != all[i].guard) {
        blocks_.push_back({all[i].guard, i, i});
      }
      blocks_.back().end = i + 1;
    }
    for (size_t b = 0; b < blocks_.size(); ++b) {
      // Blocks with a literal guard are indexed by name and tried only for the hosts they name;
      // the others, and those without a guard, are tried for every host.
      const Guard* literal = blocks_[b].guard == nullptr ? nullptr : blocks_[b].guard->Literal();
      if (literal == nullptr) {
        wild_.push_back(b);
        continue;
      }
      for (const std::string& p : literal->patterns) {
        // A negated pattern selects no host and needs no entry; Applies still tests the whole
        // guard.
        if (!p.starts_with('!')) named_[p].push_back(b);
      }
    }
  }

  // Whether the condition is true for `name`, counted against the budget.
  Result<bool> Applies(const Guard* guard, const std::string& name) {
    // The count runs on over all hosts and hops of this Resolver: 10,000 hosts trying 5,000 blocks
    // each just fit, and the next check fails.
    if (++checks_ > kMaxChecks) {
      return Fail(Format("%s 中的主机与通配规则过多,无法导入", reader_.Files().front()));
    }
    return guard == nullptr || guard->Matches(name);
  }

  // The settings that apply to the host `name`, in the order of the files.
  Result<HostSettings> Gather(const std::string& name) {
    const std::string lower = Lower(name);
    static const std::vector<size_t> no_blocks;
    const auto found = named_.find(lower);
    const std::vector<size_t>& mine = found == named_.end() ? no_blocks : found->second;
    std::vector<size_t> order;
    // Both lists were filled in ascending order, which merge requires and keeps. The order matters
    // because in ssh_config the first value obtained wins.
    std::ranges::merge(wild_, mine, std::back_inserter(order));
    // A pattern repeated on one Host line lists its block twice; its settings must be applied
    // once.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    HostSettings settings;
    for (size_t b : order) {
      auto applies = Applies(blocks_[b].guard, lower);
      if (!applies) return Fail(applies.error());
      if (!*applies) continue;
      for (size_t i = blocks_[b].first; i < blocks_[b].end; ++i) {
        settings.Apply(reader_.Directives()[i]);
      }
    }
    return settings;
  }

  // `name` resolved as `ssh name` would see it; `hop` overrides the user and port the way a
  // ProxyJump entry does, and `forced` replaces the host's own ProxyJump.
  Result<std::shared_ptr<ImportedHost>> Resolve(const std::string& name, const HopText* hop,
                                                const std::shared_ptr<const ImportedHost>* forced,
                                                std::vector<std::string>& path) {
    // For a hop, `name` is the text as written, such as "ops@bastion:2200"; the settings are
    // looked up under "bastion", while the row keeps the full text as its name.
    auto settings = Gather(hop != nullptr ? hop->host : name);
    if (!settings) return Fail(settings.error());
    auto host = std::make_shared<ImportedHost>();
    host->name = name;
    const std::string alias = hop != nullptr ? hop->host : name;
    host->host = alias;
    if (settings->host_name) {
      // Here %h stands for the alias: for "web", a HostName of "%h.lan" gives "web.lan".
      auto expanded = ExpandTokens(*settings->host_name, {{'h', alias}}, source_.home);
      if (!expanded) {
        host->error = "HostName 无法展开: " + expanded.error().Text();
      } else {
        host->host = *expanded;
      }
    }
    host->port = hop != nullptr && hop->port ? *hop->port : settings->port.value_or(22);
    host->user = hop != nullptr && !hop->user.empty() ? hop->user : settings->user.value_or("");
    host->identities_only = settings->identities_only.value_or(false);
    // Needs host, port and user in their final form, since the key's path may contain them as
    // tokens.
    TakeIdentity(*settings, alias, *host);
    host->not_imported = std::move(settings->not_imported);
    host->notes = std::move(settings->notes);
    if (hop == nullptr) {
      host->forwards = std::move(settings->forwards);
      host->agent_forward = settings->forward_agent == "yes";
      host->forward_only = settings->session_type == "none";
      // Has to come after not_imported is moved in above, which would overwrite the names added
      // here.
      NotImported(*settings, *host);
    }
    // In a ProxyJump list only the first hop follows its own ProxyJump; a later one gets the hop
    // before it through `forced`.
    if (forced != nullptr) {
      host->jump = *forced;
    } else if (settings->proxy_jump && Lower(*settings->proxy_jump) != "none") {
      auto chain = Chain(*settings->proxy_jump, path);
      if (!chain) return Fail(chain.error());
      if (chain->index() == 1) {
        host->error = std::get<std::string>(*chain);
      } else {
        host->jump = std::get<0>(*chain);
      }
    }
    return host;
  }

 private:
  // The last hop of a ProxyJump list, each hop jumping through the one before; or why the
  // chain cannot be built.
  Result<std::variant<std::shared_ptr<const ImportedHost>, std::string>> Chain(
      const std::string& list, std::vector<std::string>& path) {
    std::shared_ptr<const ImportedHost> last;
    const std::vector<std::string> hops = SplitCommas(list);
    for (size_t i = 0; i < hops.size(); ++i) {
      const auto hop = ParseHop(hops[i]);
      if (!hop) return std::string("ProxyJump 中的跳板机无效: " + hops[i]);
      const std::string key = Lower(hop->host);
      // path holds the lower-case names being resolved, from the alias down. If a jumps through b
      // and b through a, it holds a and b when a comes up again, and the message reads "a → b →
      // a".
      if (std::ranges::find(path, key) != path.end()) {
        std::string loop;
        for (const std::string& name : path) loop += name + " → ";
        return std::string("跳板机形成循环: " + loop + key);
      }
      // path begins with the alias, so a size of 9 means eight hops are open and this would be the
      // ninth. This bounds the recursion; the Hops test below bounds a chain built from a long
      // list.
      if (path.size() > static_cast<size_t>(kMaxHops)) return TooLong();
      path.push_back(key);
      auto resolved = Resolve(hops[i], &*hop, i == 0 ? nullptr : &last, path);
      // Only open hops count as a loop, so a hop may appear again later in the same list.
      path.pop_back();
      if (!resolved) return Fail(resolved.error());
      if (!(*resolved)->error.empty()) return (*resolved)->error;
      // The host jumps through this hop too: a longer chain is not built at all, since a list
      // of thousands of hops would otherwise be held, and freed hop by hop, in full.
      if (Hops(**resolved) >= kMaxHops) return TooLong();
      last = std::move(*resolved);
    }
    return last;
  }

  void TakeIdentity(const HostSettings& settings, const std::string& alias, ImportedHost& host) {
    if (settings.identity_files.empty() || Lower(settings.identity_files[0]) == "none") return;
    // Without a user ssh logs in under the local name, so %r expands to that although host.user
    // stays empty. %h is now the resolved host and %n the alias: "%n_%h" could give "web_web.lan".
    const std::string remote_user = host.user.empty() ? source_.local_user : host.user;
    const std::map<char, std::string> tokens = {
        {'h', host.host},    {'r', remote_user}, {'u', source_.local_user},
        {'d', source_.home}, {'n', alias},       {'p', std::to_string(host.port)},
    };
    auto path = ExpandTokens(settings.identity_files[0], tokens, source_.home);
    // A path that cannot be expanded costs the host its key, not its import.
    if (!path) {
      host.notes.push_back("IdentityFile 未导入: " + path.error().Text());
      return;
    }
    host.identity = std::move(*path);
    if (settings.identity_files.size() > 1) host.notes.push_back("只导入了第一个 IdentityFile");
  }

  // Resolve already takes over "yes" and "none", and "no" and "default" need nothing. What is
  // left, such as a socket path for ForwardAgent, is listed by the setting's name.
  static void NotImported(const HostSettings& settings, ImportedHost& host) {
    const auto fa = settings.forward_agent;
    if (fa && *fa != "yes" && *fa != "no") host.not_imported.push_back("ForwardAgent");
    const auto st = settings.session_type;
    if (st && *st != "none" && *st != "default") host.not_imported.push_back("SessionType");
  }

  const SshConfigReader& reader_;
  const SshConfigSource& source_;
  std::vector<Block> blocks_;
  // Ascending indexes into blocks_, as are the lists in named_; Gather's merge depends on it.
  std::vector<size_t> wild_;
  std::unordered_map<std::string, std::vector<size_t>> named_;
  uint64_t checks_ = 0;
};

Result<SshConfigHosts> Collect(SshConfigReader& reader, const SshConfigSource& source) {
  Resolver resolver(reader, source);
  SshConfigHosts out;
  std::unordered_set<std::string> seen;
  for (const HostAlias& alias : reader.Aliases()) {
    const std::string lower = Lower(alias.name);
    // The match is tested before the insert, so an alias its own Host line excludes does not hide
    // the same name on a later line. Names that differ only in case give one row, the first.
    if (!alias.guard->Matches(lower) || !seen.insert(lower).second) continue;
    // Starting with the alias itself lets Chain recognise a hop that leads back to it.
    std::vector<std::string> path = {lower};
    auto host = resolver.Resolve(alias.name, nullptr, nullptr, path);
    if (!host) return Fail(host.error());
    out.entries.push_back(
        {std::move(**host), reader.Files()[static_cast<size_t>(alias.at.file)], alias.at.line});
  }
  out.notes = std::move(reader.Notes());
  return out;
}

}  // namespace

Result<SshConfigHosts> ReadSshConfig(const std::string& path, const SshConfigSource& source) {
  SshConfigReader reader(source);
  auto read = reader.ReadFile(path, 0, nullptr);
  if (!read) return Fail(read.error());
  auto hosts = Collect(reader, source);
  // found is set only here, from what ReadFile returned; ParseSshConfig leaves it at its initial
  // value.
  if (hosts) hosts->found = *read;
  return hosts;
}

Result<SshConfigHosts> ParseSshConfig(std::string_view text, const std::string& path,
                                      const SshConfigSource& source) {
  SshConfigReader reader(source);
  if (auto parsed = reader.Parse(text, path, 0, nullptr); !parsed) return Fail(parsed.error());
  return Collect(reader, source);
}

}  // namespace vesk::importer
