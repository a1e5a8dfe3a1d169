#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "model/connection.hpp"
#include "store/json_fields.hpp"

namespace vesk::store {

// Appends the connection's object as it stands in config.json: members in a fixed order, one per
// line, `indent` (the object's own indentation) plus two spaces in front of each; empty optional
// members ("note", the tunnel members, "lastConnectedAt", the auth references) and false ones
// left out.
void AppendConnectionJson(std::string& out, const model::Connection& conn, std::string_view indent);

// Reads one connection object from the streaming parser's events into a Connection, without a
// document tree: members present overwrite fields, others keep their value, so a repeated member
// merges, occurrence by occurrence. The first value of a wrong type is kept as the error while the
// parse goes on, so that a syntax error further on still takes precedence over it.
class ConnectionReader : public JsonEvents<ConnectionReader> {
 public:
  // `where` names the object in errors ("connections[2]"); `index`, when set, is appended to it
  // in brackets only when an error needs it.
  void Begin(model::Connection& into, std::string_view where, std::optional<size_t> index = {});

  bool Value(const JsonValue& value);
  bool Key(std::string& name);
  bool End();
  bool SyntaxError(std::string text);

  // The object, or the value in its place, has ended.
  bool Done() const { return depth_ == 0 && started_; }
  const std::optional<Error>& Failure() const { return error_; }

 private:
  enum class Field { kNone, kText, kPort, kBool, kAuth, kTexts, kTime };
  std::string Where() const;
  void Wrong(const JsonValue& value, std::string_view path, std::string_view type);
  bool MemberValue(const JsonValue& value);
  bool AuthValue(const JsonValue& value);
  bool ForwardValue(const JsonValue& value);

  model::Connection* into_ = nullptr;
  std::string_view where_;
  std::optional<size_t> index_;
  int depth_ = 0;
  bool started_ = false;
  bool in_auth_ = false;
  bool in_forwards_ = false;
  Field field_ = Field::kNone;
  std::string* text_field_ = nullptr;
  bool* bool_field_ = nullptr;
  std::string member_;       // the connection member's name as written
  std::string folded_;       // the name being looked up, folded
  std::string auth_member_;  // the auth member's name as written
  std::string* auth_field_ = nullptr;
  std::optional<Error> error_;
};

}  // namespace vesk::store
