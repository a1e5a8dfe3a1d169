#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::store {

// A quick reader for the plain JSON that vesk writes, driving the same handler methods as the
// JSON library's streaming (SAX) parser. It stops and returns false wherever the text holds
// anything it does not read exactly as the library would: a syntax error, a number with a
// fraction or an exponent or of more than 18 digits, a byte-order mark, invalid UTF-8, a lone
// surrogate escape; or where the handler stops it. The caller then parses the text again with the
// library, whose result and messages stand. True means the whole text was read and the handler
// saw what the library would have shown it.
template <typename Handler>
bool QuickSaxParse(std::string_view text, Handler& handler);

namespace quick_json {

void SkipSpace(std::string_view text, size_t& pos);
// Reads a string literal's contents from just after its opening quote to just after its closing
// one, unescaped, into `out`.
bool ReadString(std::string_view text, size_t& pos, std::string& out);
// A number of at most 18 digits and no fraction or exponent; `negative` for a leading minus.
bool ReadInteger(std::string_view text, size_t& pos, uint64_t& magnitude, bool& negative);

// true, false, null or a number, as the handler's call for it.
template <typename Handler>
bool Scalar(std::string_view text, size_t& pos, Handler& handler) {
  const std::string_view rest = text.substr(pos);
  if (rest.starts_with("true")) {
    pos += 4;
    return handler.boolean(true);
  }
  if (rest.starts_with("false")) {
    pos += 5;
    return handler.boolean(false);
  }
  if (rest.starts_with("null")) {
    pos += 4;
    return handler.null();
  }
  uint64_t magnitude = 0;
  bool negative = false;
  if (!ReadInteger(text, pos, magnitude, negative)) return false;
  return negative ? handler.number_integer(-static_cast<int64_t>(magnitude))
                  : handler.number_unsigned(magnitude);
}

}  // namespace quick_json

template <typename Handler>
bool QuickSaxParse(std::string_view text, Handler& handler) {
  using namespace quick_json;
  // The library passes this for a container's size when it does not know it.
  constexpr size_t kUnknownSize = static_cast<size_t>(-1);
  enum class Want { kValue, kAfterValue, kKey };
  std::vector<bool> in_object;  // per open container
  std::string token;
  Want want = Want::kValue;
  size_t pos = 0;
  for (;;) {
    SkipSpace(text, pos);
    if (want == Want::kAfterValue && in_object.empty()) return pos == text.size();
    if (pos == text.size()) return false;
    const char c = text[pos];
    switch (want) {
      case Want::kValue:
        if (c == '{' || c == '[') {
          ++pos;
          const bool object = c == '{';
          if (!(object ? handler.start_object(kUnknownSize) : handler.start_array(kUnknownSize))) {
            return false;
          }
          SkipSpace(text, pos);
          if (pos < text.size() && text[pos] == (object ? '}' : ']')) {
            ++pos;
            if (!(object ? handler.end_object() : handler.end_array())) return false;
            want = Want::kAfterValue;
          } else {
            in_object.push_back(object);
            want = object ? Want::kKey : Want::kValue;
          }
        } else if (c == '"') {
          ++pos;
          if (!ReadString(text, pos, token) || !handler.string(token)) return false;
          want = Want::kAfterValue;
        } else {
          if (!Scalar(text, pos, handler)) return false;
          want = Want::kAfterValue;
        }
        break;
      case Want::kAfterValue: {
        ++pos;
        const bool object = in_object.back();
        if (c == ',') {
          want = object ? Want::kKey : Want::kValue;
          break;
        }
        if (c != (object ? '}' : ']')) return false;
        in_object.pop_back();
        if (!(object ? handler.end_object() : handler.end_array())) return false;
        break;
      }
      case Want::kKey:
        if (c != '"') return false;
        ++pos;
        if (!ReadString(text, pos, token) || !handler.key(token)) return false;
        SkipSpace(text, pos);
        if (pos == text.size() || text[pos] != ':') return false;
        ++pos;
        want = Want::kValue;
        break;
    }
  }
}

}  // namespace vesk::store
