#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json_error_text.hpp"

namespace vesk::store {

// Helpers for reading the settings file leniently about names and strictly about types: member
// names match regardless of letter case, a null leaves the field as it was, and a value of the
// wrong type is an error naming where it was found ("connections[2].port").

// The name in the form names are compared in: ASCII letters in lower case, and the two non-ASCII
// letters that fold onto ASCII ones (U+017F long s, U+212A Kelvin sign) as "s" and "k".
std::string FoldName(std::string_view name);
// The same into `out`, whose storage is reused: a reader folds every member name it meets.
void FoldName(std::string_view name, std::string& out);

// "where.member", or just the member at the top level.
std::string MemberPath(std::string_view where, std::string_view member);

// One value as a streaming parser reports it; containers only by their kind.
struct JsonValue {
  enum class Kind { kNull, kBool, kInteger, kUnsigned, kFloat, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double real = 0;
  bool boolean = false;
  std::string* text = nullptr;  // the parser's string, which the reader may take
};

// The error for a value that cannot go into a field of the given type.
Error WrongType(const JsonValue& value, std::string_view where, std::string_view type);

// Each is false for a value of the wrong type; null leaves the field alone.
bool ReadString(const JsonValue& value, std::string& into);
// Only integer literals that fit in 64 signed bits: 22.5, 1e3 and 2^63 are wrong types.
bool ReadInt64(const JsonValue& value, int64_t& into);
bool ReadBool(const JsonValue& value, bool& into);

}  // namespace vesk::store

namespace vesk::store {

// Turns the callbacks of the JSON library's streaming (SAX) parser into three: Value (a scalar,
// or the start of a container), Key, and End (a container closes); and SyntaxError. Derived
// returns false from any of them to stop the parse.
template <typename Derived>
class JsonEvents {
 public:
  bool null() { return Self().Value(JsonValue{}); }
  bool boolean(bool v) { return Self().Value({.kind = JsonValue::Kind::kBool, .boolean = v}); }
  bool number_integer(int64_t v) {
    return Self().Value({.kind = JsonValue::Kind::kInteger, .integer = v});
  }
  bool number_unsigned(uint64_t v) {
    return Self().Value({.kind = JsonValue::Kind::kUnsigned, .unsigned_integer = v});
  }
  bool number_float(double v, const std::string&) {
    return Self().Value({.kind = JsonValue::Kind::kFloat, .real = v});
  }
  bool string(std::string& v) {
    return Self().Value({.kind = JsonValue::Kind::kString, .text = &v});
  }
  // JSON text has no binary values; the interface asks for the callback all the same.
  template <typename Binary>
  bool binary(Binary&) {
    return true;
  }
  bool start_object(size_t) { return Self().Value({.kind = JsonValue::Kind::kObject}); }
  bool start_array(size_t) { return Self().Value({.kind = JsonValue::Kind::kArray}); }
  bool end_object() { return Self().End(); }
  bool end_array() { return Self().End(); }
  bool key(std::string& name) { return Self().Key(name); }
  template <typename Exception>
  bool parse_error(size_t, const std::string&, const Exception& e) {
    return Self().SyntaxError(JsonSyntaxErrorText(e.what()));
  }

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
};

}  // namespace vesk::store
