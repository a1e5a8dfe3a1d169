/*
 * Turns PuTTY's stored session values into ImportedHost rows. PuttyHosts walks the sessions and
 * Mapper builds each row: Session calls Address, Address calls Proxy, and Proxy calls Address
 * again when the proxy names another session, so a chain of proxies becomes a chain of jump
 * pointers. Problems that rule a host out go to its error, lesser ones to notes or not_imported.
 * Mapper refers to the session list, which must outlive it.
 */
#include "importer/putty_sessions.hpp"

#include <algorithm>
#include <memory>

namespace vesk::importer {
namespace {

// PuTTY's number for "SSH to proxy and use port forwarding".
constexpr uint32_t kProxySsh = 6;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// PuTTY writes a session's name with %XX for the characters a registry key cannot hold.
std::string Unescape(const std::string& key) {
  // A '%' without two hex digits after it stays as it is: "a%20b" gives "a b", while "100%" is
  // unchanged.
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '%' && i + 2 < key.size() && HexDigit(key[i + 1]) >= 0 &&
        HexDigit(key[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(key[i + 1]) * 16 + HexDigit(key[i + 2]));
      i += 2;
    } else {
      out += key[i];
    }
  }
  return out;
}

std::string Text(const PuttyRegistrySession& s, const std::string& name) {
  const auto found = s.text.find(name);
  return found == s.text.end() ? "" : found->second;
}

uint32_t Number(const PuttyRegistrySession& s, const std::string& name, uint32_t absent) {
  const auto found = s.number.find(name);
  return found == s.number.end() ? absent : found->second;
}

// "L8080=localhost:80,4R127.0.0.1:9000=h:3000,D1080" as vesk's entries.
std::vector<std::string> Forwards(const std::string& text, std::vector<std::string>& notes) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    if (entry[0] == '4' || entry[0] == '6') entry.erase(0, 1);
    const size_t eq = entry.find('=');
    const std::string source = entry.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
    const std::string dest = eq == std::string::npos ? "" : entry.substr(eq + 1);
    if (!entry.empty() && entry[0] == 'D') {
      out.push_back("D " + source);
    } else if (!entry.empty() && (entry[0] == 'L' || entry[0] == 'R') && !dest.empty()) {
      out.push_back(std::string(1, entry[0]) + " " + source + ":" + dest);
    } else {
      notes.push_back("转发未导入: " + entry);
    }
  }
  return out;
}

class Mapper {
 public:
  explicit Mapper(const std::vector<PuttyRegistrySession>& sessions) : sessions_(sessions) {}

  // The session's own address; `jumps` counts how deep a proxy chain has gone.
  ImportedHost Address(const PuttyRegistrySession& s, const std::string& name, int jumps) {
    ImportedHost h;
    h.name = name;
    // The first unreadable value refuses the session before its address is read, so host stays
    // empty and port keeps its default.
    for (const std::string& value : s.unreadable) {
      h.error = "会话 " + name + " 的值 " + value + " 无法读取";
      return h;
    }
    h.host = Text(s, "HostName");
    // The last '@' splits, so a user name may hold one itself: "a@b@h" gives user "a@b" and host
    // "h". A UserName value that is not empty then replaces this user.
    if (const size_t at = h.host.rfind('@'); at != std::string::npos) {
      h.user = h.host.substr(0, at);
      h.host.erase(0, at + 1);
    }
    if (const std::string user = Text(s, "UserName"); !user.empty()) h.user = user;
    h.port = Number(s, "PortNumber", 22);
    h.identity = Text(s, "PublicKeyFile");
    const std::string protocol = Text(s, "Protocol");
    if (!protocol.empty() && protocol != "ssh") {
      h.error = "不是 SSH 会话(协议 " + protocol + ")";
    } else if (h.host.empty()) {
      h.error = "没有主机名";
    } else if (h.port < 1 || h.port > 65535) {
      h.error = "端口无效: " + std::to_string(h.port);
    }
    // The proxy is followed only for a host that is usable itself, so an error found above is not
    // replaced by one from the chain.
    if (h.error.empty()) Proxy(s, h, jumps);
    return h;
  }

  // Adds what only a row of its own needs; a hop is built by Address alone and so carries no
  // forwards or agent forwarding.
  ImportedHost Session(const PuttyRegistrySession& s, const std::string& name) {
    ImportedHost h = Address(s, name, 0);
    h.forwards = Forwards(Text(s, "PortForwardings"), h.notes);
    h.agent_forward = Number(s, "AgentFwd", 0) != 0;
    h.forward_only = Number(s, "ssh_no_shell", 0) != 0;
    if (Number(s, "X11Forward", 0) != 0) h.not_imported.push_back("X11Forward");
    if (Number(s, "Compression", 0) != 0) h.not_imported.push_back("Compression");
    if (!Text(s, "RemoteCommand").empty()) h.not_imported.push_back("RemoteCommand");
    return h;
  }

 private:
  void Proxy(const PuttyRegistrySession& s, ImportedHost& h, int jumps) {
    const uint32_t method = Number(s, "ProxyMethod", 0);
    if (method == 0) return;
    if (method != kProxySsh) {
      h.not_imported.push_back("ProxyMethod");
      return;
    }
    // Stops sessions that name each other as proxies from recursing without end. Session passes 0
    // and each named hop adds one, so eight hops are allowed and a ninth is refused. The error
    // then travels back to the row, gaining a prefix at each level.
    if (jumps >= 8) {
      h.error = "跳板链超过 8 跳";
      return;
    }
    const std::string proxy = Text(s, "ProxyHost");
    const auto named = std::ranges::find_if(
        sessions_, [&](const PuttyRegistrySession& other) { return Unescape(other.key) == proxy; });
    auto hop = std::make_shared<ImportedHost>();
    // A session that names itself as proxy is not followed; the name is then used as a plain host
    // name with ProxyPort and ProxyUsername. The test compares addresses, so `s` must be an
    // element of sessions_, not a copy.
    if (named != sessions_.end() && &*named != &s) {
      *hop = Address(*named, proxy, jumps + 1);
    } else {
      hop->name = proxy;
      hop->host = proxy;
      hop->port = Number(s, "ProxyPort", 22);
      hop->user = Text(s, "ProxyUsername");
      if (proxy.empty()) hop->error = "没有代理主机名";
    }
    if (!hop->error.empty()) {
      h.error = "SSH 代理: " + hop->error;
      return;
    }
    h.jump = std::move(hop);
  }

  const std::vector<PuttyRegistrySession>& sessions_;
};

}  // namespace

std::vector<PuttyHost> PuttyHosts(const std::vector<PuttyRegistrySession>& sessions) {
  Mapper mapper(sessions);
  std::vector<PuttyHost> out;
  for (const PuttyRegistrySession& s : sessions) {
    const std::string name = Unescape(s.key);
    // PuTTY's key spells this name with %20, so the comparison needs the unescaped form.
    if (name == "Default Settings") continue;
    out.push_back({mapper.Session(s, name), name});
  }
  return out;
}

}  // namespace vesk::importer
