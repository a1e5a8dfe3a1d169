#include "store/config_json.hpp"

#include "base/json_text.hpp"
#include "model/connection_json.hpp"
#include "model/json_fields.hpp"

namespace vesk::store {
namespace {

using nlohmann::ordered_json;

Result<ordered_json> ParseText(std::string_view text) {
  try {
    return ordered_json::parse(text);
  } catch (const ordered_json::exception& e) {
    return Fail(e.what());
  }
}

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, the way the file
// writer treats such bytes.
std::string ReplaceInvalidUtf8(std::string_view text) {
  return ordered_json::parse(QuoteJson(text)).get<std::string>();
}

Result<void> ReadConnections(const ordered_json& value, std::vector<model::Connection>& into) {
  if (value.is_null()) {
    into.clear();
    return {};
  }
  if (!value.is_array()) return Fail(model::WrongType(value, "connections", "array"));
  // Elements read into the entries already there, so a repeated member merges like objects do.
  into.resize(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string where = "connections[" + std::to_string(i) + "]";
    if (auto r = model::ReadConnection(value[i], where, into[i]); !r) return r;
  }
  return {};
}

}  // namespace

std::string EncodeConfig(const Config& cfg) {
  ordered_json connections = ordered_json::array();
  for (const model::Connection& conn : cfg.Connections) connections.push_back(model::ToJson(conn));
  return WriteJson({{"version", cfg.Version}, {"connections", std::move(connections)}}, 2);
}

Result<Config> DecodeConfig(std::string_view text) {
  auto doc = ParseText(text);
  if (!doc) {
    // A hand-edited file may hold bytes that are not UTF-8; they read as U+FFFD instead of
    // making every connection unreachable.
    const std::string clean = ReplaceInvalidUtf8(text);
    if (clean == text) return Fail(doc.error());
    doc = ParseText(clean);
    if (!doc) return Fail(doc.error());
  }
  Config cfg;
  if (doc->is_null()) return cfg;
  if (!doc->is_object()) return Fail(model::WrongType(*doc, "config", "object"));
  for (const auto& [name, member] : doc->items()) {
    const std::string key = model::FoldName(name);
    Result<void> r;
    if (key == "version") {
      r = model::ReadInt64(member, name, cfg.Version);
    } else if (key == "connections") {
      r = ReadConnections(member, cfg.Connections);
    }
    if (!r) return Fail(r.error());
  }
  return cfg;
}

}  // namespace vesk::store
