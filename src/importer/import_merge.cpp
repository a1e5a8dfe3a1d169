#include "importer/import_merge.hpp"

#include <algorithm>

#include "importer/ssh_config_line.hpp"
#include "model/forward.hpp"

namespace vesk::importer {
namespace {

bool SameAddress(const model::Connection& c, const ImportedHost& h) {
  return Lower(c.Host) == Lower(h.host) && c.Port == h.port && c.Username == h.user;
}

model::Connection NewConnection(const ImportedHost& h, const std::string& group) {
  model::Connection c;
  c.ID = model::NewID();
  c.Name = h.name;
  c.Group = group;
  c.Host = h.host;
  c.Port = h.port;
  c.Username = h.user;
  if (!h.identity.empty()) {
    c.Auth.Type = std::string(model::kAuthKey);
    c.Auth.KeyPath = h.identity;
  } else {
    c.Auth.Type = std::string(h.identities_only ? model::kAuthPassword : model::kAuthAgent);
  }
  return c;
}

// The ID of a saved connection that reaches `hop` the same way, saving one when there is none.
std::string HopID(store::Config& cfg, const ImportedHost& hop, const std::string& group,
                  std::vector<std::string>& made) {
  const std::string before = hop.jump ? HopID(cfg, *hop.jump, group, made) : "";
  const auto saved = std::ranges::find_if(cfg.Connections, [&](const model::Connection& c) {
    return SameAddress(c, hop) && c.jump == before;
  });
  if (saved != cfg.Connections.end()) return saved->ID;
  model::Connection c = NewConnection(hop, group);
  c.jump = before;
  cfg.Connections.push_back(c);
  made.push_back(c.ID);
  return c.ID;
}

// What a row has beyond what a jump host needs.
void TakeRow(const ImportedHost& host, model::Connection& c) {
  c.Name = host.name;
  c.forwards = host.forwards;
  c.forward_only = host.forward_only;
  c.agent_forward = host.agent_forward;
}

}  // namespace

void CheckImported(ImportedHost& host) {
  // Registry values reach here unchecked; a control character would reach the screen.
  for (const std::string* text : {&host.name, &host.host, &host.user, &host.identity}) {
    const bool control = std::ranges::any_of(*text, [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (control && host.error.empty()) host.error = "含有控制字符";
  }
  std::erase_if(host.forwards, [&](const std::string& entry) {
    const auto parsed = model::ParseForward(entry);
    if (!parsed) host.notes.push_back("转发未导入: " + parsed.error().Text());
    return !parsed;
  });
  if (Lower(host.identity).ends_with(".ppk")) {
    host.notes.push_back("私钥是 PuTTY 的 .ppk 格式,须先用 PuTTYgen 转换为 OpenSSH 格式");
  }
}

bool AlreadySaved(const store::Config& cfg, const ImportedHost& host) {
  return std::ranges::any_of(cfg.Connections,
                             [&](const model::Connection& c) { return SameAddress(c, host); });
}

MergeOutcome MergeImported(store::Config& cfg, const std::vector<ImportedHost>& chosen,
                           const std::string& group) {
  MergeOutcome outcome;
  std::vector<std::string> hops;  // IDs saved as jump hosts by this merge
  for (const ImportedHost& host : chosen) {
    const auto saved = std::ranges::find_if(
        cfg.Connections, [&](const model::Connection& c) { return SameAddress(c, host); });
    if (saved != cfg.Connections.end()) {
      // A chosen host saved a moment ago as another's jump host is this row's import.
      const bool made_here = std::erase(hops, saved->ID) > 0;
      if (made_here) TakeRow(host, *saved);
      ++(made_here ? outcome.added : outcome.skipped);
      continue;
    }
    model::Connection c = NewConnection(host, group);
    if (host.jump) c.jump = HopID(cfg, *host.jump, group, hops);
    TakeRow(host, c);
    cfg.Connections.push_back(std::move(c));
    ++outcome.added;
  }
  outcome.hops = static_cast<int>(hops.size());
  return outcome;
}

}  // namespace vesk::importer
