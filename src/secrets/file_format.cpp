/*
 * Converts between JSON text and the two structures of the secrets store: the outer file object
 * and the table sealed inside its data member. On loading, ParseFileOnDisk yields Base64 texts,
 * and ParseTable runs only on what has been decrypted from one of them; saving goes through
 * EncodeTable first and WriteFileOnDisk last. Parse failures come back as an empty optional, not
 * an exception. The table functions also wipe the JSON tree they worked on, since it holds its own
 * copies of the secrets.
 */
#include "secrets/file_format.hpp"

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "base/scrub.hpp"

namespace vesk::secrets {
namespace {

// Wipes the string values of a JSON object, which are copies of secrets.
template <typename Json>
void WipeStrings(Json& object) {
  for (auto& member : object.items()) {
    // get_ref reaches the string stored inside the tree; get would return a copy and leave the
    // original unwiped.
    if (member.value().is_string()) Scrub(member.value().template get_ref<std::string&>());
  }
}

// A member's text: missing and null are empty, anything but a string is an error.
bool ReadMember(const nlohmann::json& object, const char* name, std::string& out) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<fileOnDisk> ParseFileOnDisk(const std::string& text) {
  if (!JsonDepthWithin(text, kMaxJsonDepth)) return std::nullopt;
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::nullopt;
  fileOnDisk file;
  // The text "null" gives three empty members, which the fileBackend constructor treats as no
  // store.
  if (json.is_null()) return file;
  if (!json.is_object()) return std::nullopt;
  if (!ReadMember(json, "salt", file.Salt) || !ReadMember(json, "verifier", file.Verifier) ||
      !ReadMember(json, "data", file.Data)) {
    return std::nullopt;
  }
  return file;
}

std::string WriteFileOnDisk(const fileOnDisk& file) {
  // ordered_json keeps insertion order; plain json would sort the members as data, salt, verifier.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["salt"] = file.Salt;
  json["verifier"] = file.Verifier;
  json["data"] = file.Data;
  return WriteJson(json, 2);
}

std::string EncodeTable(const SecretTable& table) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [ref, secret] : table) json[ref] = secret;
  std::string text = WriteJson(json, 0);
  WipeStrings(json);
  return text;
}

std::optional<SecretTable> ParseTable(const std::string& text) {
  if (!JsonDepthWithin(text, kMaxJsonDepth)) return std::nullopt;
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::nullopt;
  SecretTable table;
  if (json.is_null()) return table;
  if (!json.is_object()) return std::nullopt;
  for (auto& [ref, secret] : json.items()) {
    if (!secret.is_string()) {
      // Earlier members are already copied: with {"a":"x","b":1}, "x" is in both the tree and the
      // table when b is refused.
      WipeStrings(json);
      WipeTable(table);
      return std::nullopt;
    }
    table.emplace(ref, secret.get_ref<const std::string&>());
  }
  WipeStrings(json);
  return table;
}

void WipeTable(SecretTable& table) {
  // Scrubbing comes first because clear frees the strings without overwriting them.
  for (auto& entry : table) Scrub(entry.second);
  table.clear();
}

}  // namespace vesk::secrets
