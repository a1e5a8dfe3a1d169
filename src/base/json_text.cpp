/*
 * Writes JSON text, and offers two checks for text that is about to be parsed. Write walks a value
 * recursively and sends keys and strings through AppendQuoted, which also serves the
 * single-literal functions. Utf8Cleaned feeds a parser bytes with invalid UTF-8 replaced on the
 * fly; its iterators only view the text, which must outlive them. JsonDepthWithin scans raw text
 * for nesting without parsing it.
 */
#include "base/json_text.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace vesk {
namespace {

// Bytes from 0x80 up are not plain, so they reach the decoder and get validated.
bool IsPlain(uint8_t c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void AppendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    // Plain ASCII goes over in runs.
    size_t run = i;
    while (run < s.size() && IsPlain(static_cast<uint8_t>(s[run]))) ++run;
    if (run > i) {
      out.append(s.substr(i, run - i));
      i = run;
      continue;
    }
    char32_t cp = 0;
    const size_t n = DecodeUtf8At(s, i, cp);
    // Only one byte is skipped, so decoding can pick up again at the very next one; two bad bytes
    // in a row give two escapes.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        out += "\\u";
        // Four hex digits from the highest down: '<' is 0x3C and gives 003c, 0x2028 gives 2028.
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[cp >> shift & 0xF];
        break;
      default:
        if (cp < 0x20) {
          out += "\\u00";
          out += kHex[cp >> 4];
          out += kHex[cp & 0xF];
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
}

// `depth` is the level of the value itself; its members go one level deeper and its closing
// bracket returns to `depth`. The call recurses once per level, so stack use grows with the
// nesting.
void Write(std::string& out, const nlohmann::ordered_json& v, int indent, int depth) {
  const auto newline = [&](int level) {
    if (indent == 0) return;
    out += '\n';
    out.append(static_cast<size_t>(level * indent), ' ');
  };
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : v.items()) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        AppendQuoted(out, key);
        out += indent == 0 ? ":" : ": ";
        Write(out, member, indent, depth + 1);
      }
      newline(depth);
      out += '}';
      return;
    }
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(depth + 1);
        Write(out, item, indent, depth + 1);
      }
      newline(depth);
      out += ']';
      return;
    }
    case nlohmann::json::value_t::string:
      AppendQuoted(out, v.get_ref<const std::string&>());
      return;
    // Numbers, booleans and null need none of the escapes above. Strings must not come here, since
    // dump() throws on invalid UTF-8 by default.
    default:
      out += v.dump();
  }
}

}  // namespace

std::string WriteJson(const nlohmann::ordered_json& value, int indent) {
  std::string out;
  Write(out, value, indent, 0);
  return out;
}

std::string QuoteJson(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  AppendQuoted(out, text);
}

Utf8Cleaned Utf8Cleaned::Begin(std::string_view text) {
  return Utf8Cleaned(text, 0);
}

Utf8Cleaned Utf8Cleaned::End(std::string_view text) {
  return Utf8Cleaned(text, text.size());
}

// Measures the whole valid run ahead, so that operator++ can step through it without decoding. For
// "ab", a byte 0xFF and "c", copying_ is 2 at first, then 0 with replacing_ set at the bad byte,
// then 1.
void Utf8Cleaned::Classify() {
  size_t end = pos_;
  while (end < text_.size()) {
    if (static_cast<uint8_t>(text_[end]) < 0x80) {
      ++end;
      continue;
    }
    char32_t cp = 0;
    const size_t n = DecodeUtf8At(text_, end, cp);
    if (n == 0) break;
    end += n;
  }
  copying_ = end - pos_;
  replacing_ = copying_ == 0 && pos_ < text_.size();
}

Utf8Cleaned& Utf8Cleaned::Step() {
  if (replacing_) {
    // pos_ stays put until all three replacement bytes are out. replaced_ must then return to 0,
    // because equality with End compares it too.
    if (++replaced_ < 3) return *this;
    replaced_ = 0;
    replacing_ = false;
  }
  ++pos_;
  Classify();
  return *this;
}

Error JsonTooDeep() {
  return Error(Format("JSON 嵌套超过 %s 层", std::to_string(kMaxJsonDepth)));
}

bool JsonDepthWithin(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 2, "[[" passes and the third "[" fails.
      if (++depth > max_depth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace vesk
