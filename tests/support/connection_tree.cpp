#include "support/connection_tree.hpp"

#include <utility>

#include "model/timestamp.hpp"

namespace vesk::test {

nlohmann::ordered_json ToJson(const model::Connection& conn) {
  nlohmann::ordered_json auth = {{"type", conn.Auth.Type}};
  if (!conn.Auth.KeyPath.empty()) auth["keyPath"] = conn.Auth.KeyPath;
  if (!conn.Auth.PasswordRef.empty()) auth["passwordRef"] = conn.Auth.PasswordRef;
  if (!conn.Auth.KeyPassphraseRef.empty()) auth["keyPassphraseRef"] = conn.Auth.KeyPassphraseRef;

  nlohmann::ordered_json out = {{"id", conn.ID},          {"name", conn.Name},
                                {"group", conn.Group},    {"host", conn.Host},
                                {"port", conn.Port},      {"username", conn.Username},
                                {"auth", std::move(auth)}};
  if (!conn.Note.empty()) out["note"] = conn.Note;
  if (!conn.jump.empty()) out["jump"] = conn.jump;
  if (!conn.forwards.empty()) out["forwards"] = conn.forwards;
  if (conn.forward_only) out["forwardOnly"] = true;
  if (conn.agent_forward) out["agentForward"] = true;
  if (conn.LastConnectedAt) out["lastConnectedAt"] = model::FormatRFC3339(*conn.LastConnectedAt);
  return out;
}

}  // namespace vesk::test
