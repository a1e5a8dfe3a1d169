#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "importer/ssh_config_line.hpp"
#include "importer/ssh_config_reader.hpp"

namespace vesk::importer {

// Why the value of a setting vesk reads cannot be used; empty when it can (or vesk does not
// read that setting).
std::string CheckSetting(const ConfigLine& line);

// The settings that apply to one host, gathered as OpenSSH does: the first value of each
// setting wins, the key files and the forwards add up.
struct HostSettings {
  std::optional<std::string> host_name;
  std::optional<int64_t> port;
  std::optional<std::string> user;
  std::optional<std::string> proxy_jump;
  std::optional<bool> identities_only;
  std::optional<std::string> forward_agent;
  std::optional<std::string> session_type;
  std::vector<std::string> identity_files;
  std::vector<std::string> forwards;
  std::vector<std::string> not_imported;  // keywords as first written, each once
  std::vector<std::string> notes;

  void Apply(const Directive& d);
};

}  // namespace vesk::importer
