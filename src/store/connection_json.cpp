#include "store/connection_json.hpp"

#include "base/json_text.hpp"

namespace vesk::store {
namespace {

std::string* TextField(model::Connection& conn, std::string_view key) {
  return key == "id"         ? &conn.ID
         : key == "name"     ? &conn.Name
         : key == "group"    ? &conn.Group
         : key == "host"     ? &conn.Host
         : key == "username" ? &conn.Username
         : key == "note"     ? &conn.Note
         : key == "jump"     ? &conn.jump
                             : nullptr;
}

std::string* AuthField(model::Auth& auth, std::string_view key) {
  return key == "type"               ? &auth.Type
         : key == "keypath"          ? &auth.KeyPath
         : key == "passwordref"      ? &auth.PasswordRef
         : key == "keypassphraseref" ? &auth.KeyPassphraseRef
                                     : nullptr;
}

// Where members go: after a comma unless first, on a new line indented by `indent`.
struct MemberLine {
  std::string indent;
  bool first = true;

  void Start(std::string& out, std::string_view name) {
    if (!first) out += ',';
    first = false;
    out += '\n';
    out += indent;
    out += '"';
    out += name;
    out += "\": ";
  }
  void Text(std::string& out, std::string_view name, std::string_view text) {
    Start(out, name);
    AppendJsonString(out, text);
  }
  void Texts(std::string& out, std::string_view name, const std::vector<std::string>& texts) {
    Start(out, name);
    out += '[';
    MemberLine item{indent + "  "};
    for (const std::string& text : texts) {
      if (!item.first) out += ',';
      item.first = false;
      out += '\n';
      out += item.indent;
      AppendJsonString(out, text);
    }
    out += '\n';
    out += indent;
    out += ']';
  }
  void True(std::string& out, std::string_view name) {
    Start(out, name);
    out += "true";
  }
};

}  // namespace

void AppendConnectionJson(std::string& out, const model::Connection& conn,
                          std::string_view indent) {
  MemberLine member{std::string(indent) + "  "};
  MemberLine auth_member{member.indent + "  "};
  out += '{';
  member.Text(out, "id", conn.ID);
  member.Text(out, "name", conn.Name);
  member.Text(out, "group", conn.Group);
  member.Text(out, "host", conn.Host);
  member.Start(out, "port");
  out += std::to_string(conn.Port);
  member.Text(out, "username", conn.Username);
  member.Start(out, "auth");
  out += '{';
  auth_member.Text(out, "type", conn.Auth.Type);
  if (!conn.Auth.KeyPath.empty()) auth_member.Text(out, "keyPath", conn.Auth.KeyPath);
  if (!conn.Auth.PasswordRef.empty()) auth_member.Text(out, "passwordRef", conn.Auth.PasswordRef);
  if (!conn.Auth.KeyPassphraseRef.empty()) {
    auth_member.Text(out, "keyPassphraseRef", conn.Auth.KeyPassphraseRef);
  }
  out += '\n';
  out += member.indent;
  out += '}';
  if (!conn.Note.empty()) member.Text(out, "note", conn.Note);
  if (!conn.jump.empty()) member.Text(out, "jump", conn.jump);
  if (!conn.forwards.empty()) member.Texts(out, "forwards", conn.forwards);
  if (conn.forward_only) member.True(out, "forwardOnly");
  if (conn.agent_forward) member.True(out, "agentForward");
  if (conn.LastConnectedAt)
    member.Text(out, "lastConnectedAt", model::FormatRFC3339(*conn.LastConnectedAt));
  out += '\n';
  out += indent;
  out += '}';
}

void ConnectionReader::Begin(model::Connection& into, std::string_view where,
                             std::optional<size_t> index) {
  into_ = &into;
  where_ = where;
  index_ = index;
  depth_ = 0;
  started_ = false;
  in_auth_ = false;
  in_forwards_ = false;
  field_ = Field::kNone;
  error_.reset();
}

std::string ConnectionReader::Where() const {
  std::string where(where_);
  if (index_) where += "[" + std::to_string(*index_) + "]";
  return where;
}

void ConnectionReader::Wrong(const JsonValue& value, std::string_view path, std::string_view type) {
  error_ = WrongType(value, path, type);
}

bool ConnectionReader::Value(const JsonValue& value) {
  started_ = true;
  const int level = depth_;
  if (value.kind == JsonValue::Kind::kObject || value.kind == JsonValue::Kind::kArray) ++depth_;
  if (error_) return true;
  if (level == 0) {
    if (value.kind != JsonValue::Kind::kObject && value.kind != JsonValue::Kind::kNull) {
      Wrong(value, Where(), "object");
    }
    return true;
  }
  if (level == 1) return MemberValue(value);
  if (level == 2 && in_auth_) return AuthValue(value);
  if (level == 2 && in_forwards_) return ForwardValue(value);
  return true;
}

bool ConnectionReader::MemberValue(const JsonValue& value) {
  const auto path = [&] { return MemberPath(Where(), member_); };
  switch (field_) {
    case Field::kNone:
      break;
    case Field::kText:
      if (!ReadString(value, *text_field_)) Wrong(value, path(), "string");
      break;
    case Field::kPort:
      if (!ReadInt64(value, into_->Port)) Wrong(value, path(), "int64");
      break;
    case Field::kBool:
      if (!ReadBool(value, *bool_field_)) Wrong(value, path(), "bool");
      break;
    case Field::kTexts:
      // As for the time, null empties the list; a repeated member replaces it.
      if (value.kind == JsonValue::Kind::kArray) {
        in_forwards_ = true;
        into_->forwards.clear();
      } else if (value.kind == JsonValue::Kind::kNull) {
        into_->forwards.clear();
      } else {
        Wrong(value, path(), "array");
      }
      break;
    case Field::kAuth:
      if (value.kind == JsonValue::Kind::kObject) {
        in_auth_ = true;
      } else if (value.kind != JsonValue::Kind::kNull) {
        Wrong(value, path(), "object");
      }
      break;
    case Field::kTime:
      if (value.kind == JsonValue::Kind::kNull) {
        into_->LastConnectedAt.reset();
      } else if (value.kind != JsonValue::Kind::kString) {
        Wrong(value, path(), "time");
      } else if (auto parsed = model::ParseRFC3339(*value.text); parsed) {
        into_->LastConnectedAt = *parsed;
      } else {
        error_ = Error::Wrap(parsed.error(), "%s: %w", path());
      }
      break;
  }
  return true;
}

bool ConnectionReader::AuthValue(const JsonValue& value) {
  if (auth_field_ != nullptr && !ReadString(value, *auth_field_)) {
    Wrong(value, MemberPath(MemberPath(Where(), member_), auth_member_), "string");
  }
  return true;
}

bool ConnectionReader::ForwardValue(const JsonValue& value) {
  std::string text;
  if (value.kind != JsonValue::Kind::kString || !ReadString(value, text)) {
    const std::string at = "[" + std::to_string(into_->forwards.size()) + "]";
    Wrong(value, MemberPath(Where(), member_) + at, "string");
    return true;
  }
  into_->forwards.push_back(std::move(text));
  return true;
}

bool ConnectionReader::Key(std::string& name) {
  if (error_) return true;
  if (depth_ == 1) {
    member_.swap(name);
    FoldName(member_, folded_);
    const std::string& key = folded_;
    text_field_ = TextField(*into_, key);
    bool_field_ = key == "forwardonly"    ? &into_->forward_only
                  : key == "agentforward" ? &into_->agent_forward
                                          : nullptr;
    field_ = text_field_ != nullptr     ? Field::kText
             : bool_field_ != nullptr   ? Field::kBool
             : key == "port"            ? Field::kPort
             : key == "auth"            ? Field::kAuth
             : key == "forwards"        ? Field::kTexts
             : key == "lastconnectedat" ? Field::kTime
                                        : Field::kNone;
  } else if (depth_ == 2 && in_auth_) {
    auth_member_.swap(name);
    FoldName(auth_member_, folded_);
    auth_field_ = AuthField(into_->Auth, folded_);
  }
  return true;
}

bool ConnectionReader::End() {
  if (--depth_ == 1) {
    in_auth_ = false;
    in_forwards_ = false;
  }
  return true;
}

bool ConnectionReader::SyntaxError(std::string text) {
  error_ = Error(std::move(text));
  return false;
}

}  // namespace vesk::store
