#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace vesk {

// Writes JSON the way every vesk file is written: members in insertion order, `indent` spaces per
// level (0 = compact), "[]"/"{}" for empty containers, no trailing line break. Inside strings
// "<", ">", "&", U+2028 and U+2029 become \u escapes, other non-ASCII stays UTF-8, and invalid
// UTF-8 is written as U+FFFD instead of failing.
std::string WriteJson(const nlohmann::ordered_json& value, int indent);

// One JSON string literal with the escapes above, quotes included.
std::string QuoteJson(std::string_view text);
// The same, appended to `out`.
void AppendJsonString(std::string& out, std::string_view text);

// Iterates over a text's bytes with each byte that is not part of valid UTF-8 replaced by the
// three bytes of U+FFFD, as they are read: a parser over it sees the cleaned text without a
// cleaned copy ever being made.
class Utf8Cleaned {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  // The iterators over the whole text, first and past the end.
  static Utf8Cleaned Begin(std::string_view text);
  static Utf8Cleaned End(std::string_view text);

  char operator*() const { return replacing_ ? kReplacement[replaced_] : text_[pos_]; }
  Utf8Cleaned& operator++() {
    if (copying_ > 1) {
      ++pos_;
      --copying_;
      return *this;
    }
    return Step();
  }
  Utf8Cleaned operator++(int) {
    Utf8Cleaned before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Utf8Cleaned& other) const {
    return pos_ == other.pos_ && replaced_ == other.replaced_;
  }

 private:
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  Utf8Cleaned(std::string_view text, size_t pos) : text_(text), pos_(pos) { Classify(); }
  // Decides at pos_ how many bytes from there are valid UTF-8 and copied, or that the byte there
  // is replaced.
  void Classify();
  // Leaves the last byte of a copied run, or moves on within a replacement.
  Utf8Cleaned& Step();

  std::string_view text_;
  size_t pos_;
  size_t copying_ = 0;  // bytes left of the valid run being copied, the current one included
  bool replacing_ = false;
  uint8_t replaced_ = 0;  // bytes of U+FFFD already produced for the byte at pos_
};

// How deep a file's JSON may nest: far beyond what any of vesk's files hold, and small enough
// that no reader of it can run out of stack.
inline constexpr int kMaxJsonDepth = 128;

// The error for a text nested deeper than kMaxJsonDepth.
Error JsonTooDeep();

// Whether the text's arrays and objects nest at most `max_depth` deep (strings are skipped; the
// text need not be valid JSON).
bool JsonDepthWithin(std::string_view text, int max_depth);

}  // namespace vesk
