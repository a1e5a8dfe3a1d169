/*
 * Validates the settings that are imported and gathers their values for one host. The two halves
 * depend on each other: CheckSetting runs on each setting line while the file is parsed, and Apply
 * later takes argument counts, ports and yes/no values as already proven. Apply must be called in
 * reading order, since the first value of a single-valued setting stays and later ones are
 * dropped.
 */
#include "importer/ssh_config_settings.hpp"

#include <algorithm>
#include <charconv>
#include <map>

namespace vesk::importer {
namespace {

// How many arguments each setting vesk reads takes: at least, at most.
struct Arity {
  size_t min;
  size_t max;
};
const std::map<std::string, Arity, std::less<>>& ReadSettings() {
  static const std::map<std::string, Arity, std::less<>> settings = {
      {"hostname", {1, 1}},     {"port", {1, 1}},           {"user", {1, 1}},
      {"identityfile", {1, 1}}, {"identitiesonly", {1, 1}}, {"proxyjump", {1, 1}},
      {"localforward", {2, 2}}, {"remoteforward", {1, 2}},  {"dynamicforward", {1, 1}},
      {"forwardagent", {1, 1}}, {"sessiontype", {1, 1}},
  };
  return settings;
}

std::optional<int64_t> ParsePort(const std::string& text) {
  int64_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Comparing end with the end of the text refuses trailing characters, so "22x" fails although 22
  // was parsed; an empty text fails through ec.
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

std::optional<bool> ParseYesNo(const std::string& text) {
  const std::string v = Lower(text);
  if (v == "yes" || v == "true") return true;
  if (v == "no" || v == "false") return false;
  return std::nullopt;
}

template <typename T>
void First(std::optional<T>& slot, T value) {
  if (!slot) slot = std::move(value);
}

}  // namespace

std::string CheckSetting(const ConfigLine& line) {
  const auto known = ReadSettings().find(line.key);
  // Unknown keywords pass with any number of arguments, even none; Apply lists them as not
  // imported.
  if (known == ReadSettings().end()) return "";
  if (line.args.size() < known->second.min) return line.keyword + " 缺少参数";
  if (line.args.size() > known->second.max) return line.keyword + " 的参数过多";
  if (line.key == "port" && !ParsePort(line.args[0])) return "端口无效: " + line.args[0];
  if (line.key == "identitiesonly" && !ParseYesNo(line.args[0])) {
    return "IdentitiesOnly 只能是 yes 或 no: " + line.args[0];
  }
  return "";
}

void HostSettings::Apply(const Directive& d) {
  const std::string& arg = d.args.empty() ? std::string() : d.args[0];
  if (d.key == "hostname") {
    First(host_name, arg);
  } else if (d.key == "port") {
    // Dereferenced without a test because CheckSetting has refused ports that do not parse; a
    // directive that skipped the check would make this undefined.
    First(port, *ParsePort(arg));
  } else if (d.key == "user") {
    First(user, arg);
  } else if (d.key == "proxyjump") {
    First(proxy_jump, arg);
  } else if (d.key == "identitiesonly") {
    First(identities_only, *ParseYesNo(arg));
  } else if (d.key == "forwardagent") {
    First(forward_agent, Lower(arg));
  } else if (d.key == "sessiontype") {
    First(session_type, Lower(arg));
  } else if (d.key == "identityfile") {
    identity_files.push_back(arg);
  } else if (d.key == "localforward") {
    // "LocalForward 8080 db:5432" becomes "L 8080:db:5432"; the arity table guarantees the second
    // argument.
    forwards.push_back("L " + arg + ":" + d.args[1]);
  } else if (d.key == "remoteforward" && d.args.size() == 2) {
    forwards.push_back("R " + arg + ":" + d.args[1]);
  } else if (d.key == "dynamicforward") {
    forwards.push_back("D " + arg);
  } else {
    // Reached by settings that are not imported and by a RemoteForward with one argument, which
    // also gets a note each time. Comparing in lower case lists "Compression" and a later
    // "COMPRESSION" once, in the first spelling.
    const bool listed = std::ranges::any_of(
        not_imported, [&](const std::string& name) { return Lower(name) == d.key; });
    if (!listed) not_imported.push_back(d.keyword);
    if (d.key == "remoteforward") notes.push_back("反向 SOCKS 转发未导入: " + arg);
  }
}

}  // namespace vesk::importer
