#include "store/json_fields.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace vesk::store {

std::string FoldName(std::string_view name) {
  std::string out;
  FoldName(name, out);
  return out;
}

void FoldName(std::string_view name, std::string& out) {
  out.clear();
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (c == '\xC5' && name.substr(i, 2) == "\xC5\xBF") {
      out += 's';
      i += 1;
    } else if (c == '\xE2' && name.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
}

std::string MemberPath(std::string_view where, std::string_view member) {
  if (where.empty()) return std::string(member);
  return std::string(where) + "." + std::string(member);
}

namespace {

// The field types by the names the readers give them.
std::string_view TypeName(std::string_view type) {
  if (type == "int64") return "整数";
  if (type == "string") return "字符串";
  if (type == "object") return "对象";
  if (type == "array") return "数组";
  if (type == "bool") return "布尔值";
  if (type == "time") return "时间(RFC 3339 文本)";
  return type;
}

}  // namespace

Error WrongType(const JsonValue& value, std::string_view where, std::string_view type) {
  using Kind = JsonValue::Kind;
  std::string what;
  switch (value.kind) {
    case Kind::kInteger:
      what = "数字 " + std::to_string(value.integer);
      break;
    case Kind::kUnsigned:
      what = "数字 " + std::to_string(value.unsigned_integer);
      break;
    // The shortest text that reads back as the same double, as the JSON library writes it.
    case Kind::kFloat:
      what = "数字 " + nlohmann::json(value.real).dump();
      break;
    case Kind::kBool:
      what = "布尔值";
      break;
    case Kind::kString:
      what = "字符串";
      break;
    case Kind::kArray:
      what = "数组";
      break;
    case Kind::kObject:
      what = "对象";
      break;
    case Kind::kNull:
      what = "null";
      break;
  }
  return Error(Format("%s 应为%s,而不是%s", where, TypeName(type), what));
}

bool ReadString(const JsonValue& value, std::string& into) {
  if (value.kind == JsonValue::Kind::kNull) return true;
  if (value.kind != JsonValue::Kind::kString) return false;
  into = std::move(*value.text);
  return true;
}

bool ReadBool(const JsonValue& value, bool& into) {
  if (value.kind == JsonValue::Kind::kNull) return true;
  if (value.kind != JsonValue::Kind::kBool) return false;
  into = value.boolean;
  return true;
}

bool ReadInt64(const JsonValue& value, int64_t& into) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return true;
    case JsonValue::Kind::kInteger:
      into = value.integer;
      return true;
    case JsonValue::Kind::kUnsigned:
      if (value.unsigned_integer > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
      }
      into = static_cast<int64_t>(value.unsigned_integer);
      return true;
    default:
      return false;
  }
}

}  // namespace vesk::store
