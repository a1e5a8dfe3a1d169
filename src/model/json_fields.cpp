#include "model/json_fields.hpp"

#include <limits>

namespace vesk::model {

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (name.substr(i, 2) == "\xC5\xBF") {
      out += 's';
      i += 1;
    } else if (name.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string MemberPath(std::string_view where, std::string_view member) {
  if (where.empty()) return std::string(member);
  return std::string(where) + "." + std::string(member);
}

Error WrongType(const nlohmann::ordered_json& value, std::string_view where,
                std::string_view type) {
  std::string what;
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      what = "number " + value.dump();
      break;
    case nlohmann::json::value_t::boolean:
      what = "bool";
      break;
    default:
      what = value.type_name();
  }
  return Error(Format("json: cannot unmarshal %s into %s of type %s", {what, where, type}));
}

Result<void> ReadString(const nlohmann::ordered_json& value, std::string_view where,
                        std::string& into) {
  if (value.is_null()) return {};
  if (!value.is_string()) return Fail(WrongType(value, where, "string"));
  into = value.get_ref<const std::string&>();
  return {};
}

Result<void> ReadInt64(const nlohmann::ordered_json& value, std::string_view where, int64_t& into) {
  if (value.is_null()) return {};
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    into = value.get<int64_t>();
    return {};
  }
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    into = static_cast<int64_t>(value.get<uint64_t>());
    return {};
  }
  return Fail(WrongType(value, where, "int64"));
}

}  // namespace vesk::model
