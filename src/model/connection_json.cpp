#include "model/connection_json.hpp"

#include "model/json_fields.hpp"

namespace vesk::model {
namespace {

using nlohmann::ordered_json;

Result<void> ReadAuth(const ordered_json& value, std::string_view where, Auth& into) {
  if (value.is_null()) return {};
  if (!value.is_object()) return Fail(WrongType(value, where, "object"));
  for (const auto& [name, member] : value.items()) {
    const std::string key = FoldName(name);
    std::string* field = key == "type"               ? &into.Type
                         : key == "keypath"          ? &into.KeyPath
                         : key == "passwordref"      ? &into.PasswordRef
                         : key == "keypassphraseref" ? &into.KeyPassphraseRef
                                                     : nullptr;
    if (field == nullptr) continue;
    if (auto r = ReadString(member, MemberPath(where, name), *field); !r) return r;
  }
  return {};
}

Result<void> ReadTime(const ordered_json& value, std::string_view where,
                      std::optional<Timestamp>& into) {
  if (value.is_null()) {
    into.reset();
    return {};
  }
  if (!value.is_string()) return Fail(WrongType(value, where, "time"));
  auto parsed = ParseRFC3339(value.get_ref<const std::string&>());
  if (!parsed) return Fail(Error::Wrap(parsed.error(), "%s: %w", {where}));
  into = *parsed;
  return {};
}

}  // namespace

ordered_json ToJson(const Connection& conn) {
  ordered_json auth = {{"type", conn.Auth.Type}};
  if (!conn.Auth.KeyPath.empty()) auth["keyPath"] = conn.Auth.KeyPath;
  if (!conn.Auth.PasswordRef.empty()) auth["passwordRef"] = conn.Auth.PasswordRef;
  if (!conn.Auth.KeyPassphraseRef.empty()) auth["keyPassphraseRef"] = conn.Auth.KeyPassphraseRef;

  ordered_json out = {{"id", conn.ID},          {"name", conn.Name}, {"group", conn.Group},
                      {"host", conn.Host},      {"port", conn.Port}, {"username", conn.Username},
                      {"auth", std::move(auth)}};
  if (!conn.Note.empty()) out["note"] = conn.Note;
  if (conn.LastConnectedAt) out["lastConnectedAt"] = FormatRFC3339(*conn.LastConnectedAt);
  return out;
}

Result<void> ReadConnection(const ordered_json& value, std::string_view where, Connection& into) {
  if (value.is_null()) return {};
  if (!value.is_object()) return Fail(WrongType(value, where, "object"));
  for (const auto& [name, member] : value.items()) {
    const std::string key = FoldName(name);
    const std::string path = MemberPath(where, name);
    std::string* text = key == "id"         ? &into.ID
                        : key == "name"     ? &into.Name
                        : key == "group"    ? &into.Group
                        : key == "host"     ? &into.Host
                        : key == "username" ? &into.Username
                        : key == "note"     ? &into.Note
                                            : nullptr;
    Result<void> r;
    if (text != nullptr) {
      r = ReadString(member, path, *text);
    } else if (key == "port") {
      r = ReadInt64(member, path, into.Port);
    } else if (key == "auth") {
      r = ReadAuth(member, path, into.Auth);
    } else if (key == "lastconnectedat") {
      r = ReadTime(member, path, into.LastConnectedAt);
    }
    if (!r) return r;
  }
  return {};
}

}  // namespace vesk::model
