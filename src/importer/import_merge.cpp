#include "importer/import_merge.hpp"

#include <algorithm>

#include "importer/ssh_config_line.hpp"
#include "model/forward.hpp"

namespace vesk::importer {
namespace {

std::string AddressKey(const std::string& host, int64_t port, const std::string& user) {
  return Lower(host) + '\0' + std::to_string(port) + '\0' + user;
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

// Adds connections to a configuration, keeping its index of addresses current.
class Merger {
 public:
  Merger(store::Config& cfg, const std::string& group) : cfg_(cfg), saved_(cfg), group_(group) {}

  void Append(model::Connection c) {
    saved_.Add(c, cfg_.Connections.size());
    cfg_.Connections.push_back(std::move(c));
  }

  // A saved connection at the host's address, when there is one.
  model::Connection* Saved(const ImportedHost& host, const std::string* jump = nullptr) {
    for (size_t i : saved_.At(host)) {
      if (jump == nullptr || cfg_.Connections[i].jump == *jump) return &cfg_.Connections[i];
    }
    return nullptr;
  }

  // The ID of a saved connection that reaches `hop` the same way, saving one when there is
  // none.
  std::string HopID(const ImportedHost& hop) {
    const std::string before = hop.jump ? HopID(*hop.jump) : "";
    if (const model::Connection* saved = Saved(hop, &before)) return saved->ID;
    model::Connection c = NewConnection(hop, group_);
    c.jump = before;
    hops_.push_back(c.ID);
    std::string id = c.ID;
    Append(std::move(c));
    return id;
  }

  // Whether this merge saved the connection as a jump host; it then no longer counts as one.
  bool TakeHop(const std::string& id) { return std::erase(hops_, id) > 0; }
  int Hops() const { return static_cast<int>(hops_.size()); }

 private:
  store::Config& cfg_;
  SavedAddresses saved_;
  const std::string& group_;
  std::vector<std::string> hops_;  // IDs saved as jump hosts by this merge
};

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

SavedAddresses::SavedAddresses(const store::Config& cfg) {
  for (size_t i = 0; i < cfg.Connections.size(); ++i) Add(cfg.Connections[i], i);
}

void SavedAddresses::Add(const model::Connection& conn, size_t index) {
  by_address_[AddressKey(conn.Host, conn.Port, conn.Username)].push_back(index);
}

const std::vector<size_t>& SavedAddresses::At(const ImportedHost& host) const {
  static const std::vector<size_t> none;
  const auto found = by_address_.find(AddressKey(host.host, host.port, host.user));
  return found == by_address_.end() ? none : found->second;
}

MergeOutcome MergeImported(store::Config& cfg, const std::vector<ImportedHost>& chosen,
                           const std::string& group) {
  MergeOutcome outcome;
  Merger merger(cfg, group);
  for (const ImportedHost& host : chosen) {
    if (model::Connection* saved = merger.Saved(host)) {
      // A chosen host saved a moment ago as another's jump host is this row's import.
      const bool made_here = merger.TakeHop(saved->ID);
      if (made_here) TakeRow(host, *saved);
      ++(made_here ? outcome.added : outcome.skipped);
      continue;
    }
    model::Connection c = NewConnection(host, group);
    if (host.jump) c.jump = merger.HopID(*host.jump);
    TakeRow(host, c);
    merger.Append(std::move(c));
    ++outcome.added;
  }
  outcome.hops = merger.Hops();
  return outcome;
}

}  // namespace vesk::importer
