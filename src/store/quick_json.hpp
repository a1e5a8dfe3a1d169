#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::store {

// A quick reader for the plain JSON that vesk writes, driving the same handler methods as the
// JSON library's streaming (SAX) parser, over text that arrives in pieces. It stops wherever the
// text holds anything it does not read exactly as the library would: a syntax error, a number
// with a fraction or an exponent or beyond 64 bits, a byte-order mark, invalid UTF-8, a
// lone surrogate escape; or where the handler stops it. The caller then parses the text again
// with the library, whose result and messages stand. Reaching kDone means the whole text was read
// and the handler saw what the library would have shown it.
template <typename Handler>
class QuickJsonParser {
 public:
  enum class Status { kNeedMore, kDone, kStopped };

  explicit QuickJsonParser(Handler& handler) : handler_(handler) {}

  // Reads the whole values in `text` from its start. `consumed` is where the first value not yet
  // read starts: the caller passes the text from there again with more after it. `final` means
  // nothing follows `text`.
  Status Parse(std::string_view text, bool final, size_t& consumed);

 private:
  enum class Want { kValue, kFirstValue, kKey, kFirstKey, kColon, kAfterValue };
  // One token from text[pos]: true when it was whole and read, moving `pos` past it.
  bool Step(std::string_view text, bool final, size_t& pos);
  bool Open(bool object);
  bool Close(bool object);
  bool Scalar(std::string_view text, bool final, size_t& pos);
  // The handler's answer to an event, kept: false stops the parse for good.
  bool Emit(bool go_on) {
    stopped_ = !go_on;
    return go_on;
  }

  Handler& handler_;
  Want want_ = Want::kValue;
  std::vector<bool> in_object_;  // per open container
  std::string token_;
  bool stopped_ = false;  // the handler said stop
};

// Reads a whole text at once.
template <typename Handler>
bool QuickSaxParse(std::string_view text, Handler& handler) {
  QuickJsonParser<Handler> parser(handler);
  size_t consumed = 0;
  return parser.Parse(text, true, consumed) == QuickJsonParser<Handler>::Status::kDone;
}

namespace quick_json {

void SkipSpace(std::string_view text, size_t& pos);
// Reads a string literal's contents from just after its opening quote to just after its closing
// one, unescaped, into `out`.
bool ReadString(std::string_view text, size_t& pos, std::string& out);
// An integer without fraction or exponent that fits in 64 bits (signed when `negative`, for a
// leading minus), as the library reads it.
bool ReadInteger(std::string_view text, size_t& pos, uint64_t& magnitude, bool& negative);

}  // namespace quick_json

template <typename Handler>
typename QuickJsonParser<Handler>::Status QuickJsonParser<Handler>::Parse(std::string_view text,
                                                                          bool final,
                                                                          size_t& consumed) {
  size_t pos = 0;
  for (;;) {
    quick_json::SkipSpace(text, pos);
    consumed = pos;
    if (want_ == Want::kAfterValue && in_object_.empty()) {
      if (pos < text.size()) return Status::kStopped;
      return final ? Status::kDone : Status::kNeedMore;
    }
    if (!Step(text, final, pos)) {
      if (stopped_ || final) return Status::kStopped;
      return Status::kNeedMore;
    }
  }
}

template <typename Handler>
bool QuickJsonParser<Handler>::Step(std::string_view text, bool final, size_t& pos) {
  if (pos == text.size()) return false;
  const char c = text[pos];
  switch (want_) {
    case Want::kFirstValue:
      if (c == ']') {
        ++pos;
        return Close(false);
      }
      [[fallthrough]];
    case Want::kValue:
      if (c == '{' || c == '[') {
        ++pos;
        return Open(c == '{');
      }
      if (c == '"') {
        size_t at = pos + 1;
        if (!quick_json::ReadString(text, at, token_)) return false;
        pos = at;
        want_ = Want::kAfterValue;
        return Emit(handler_.string(token_));
      }
      return Scalar(text, final, pos);
    case Want::kFirstKey:
      if (c == '}') {
        ++pos;
        return Close(true);
      }
      [[fallthrough]];
    case Want::kKey: {
      size_t at = pos + 1;
      if (c != '"' || !quick_json::ReadString(text, at, token_)) return false;
      pos = at;
      want_ = Want::kColon;
      return Emit(handler_.key(token_));
    }
    case Want::kColon:
      if (c != ':') return false;
      ++pos;
      want_ = Want::kValue;
      return true;
    case Want::kAfterValue:
      if (c == ',') {
        ++pos;
        want_ = in_object_.back() ? Want::kKey : Want::kValue;
        return true;
      }
      if (c != (in_object_.back() ? '}' : ']')) return false;
      ++pos;
      return Close(in_object_.back());
  }
  return false;
}

template <typename Handler>
bool QuickJsonParser<Handler>::Open(bool object) {
  // The library passes this for a container's size when it does not know it.
  constexpr size_t kUnknownSize = static_cast<size_t>(-1);
  in_object_.push_back(object);
  want_ = object ? Want::kFirstKey : Want::kFirstValue;
  return Emit(object ? handler_.start_object(kUnknownSize) : handler_.start_array(kUnknownSize));
}

template <typename Handler>
bool QuickJsonParser<Handler>::Close(bool object) {
  // Only reached for the innermost container's own closer, or an empty container just opened.
  in_object_.pop_back();
  want_ = Want::kAfterValue;
  return Emit(object ? handler_.end_object() : handler_.end_array());
}

template <typename Handler>
bool QuickJsonParser<Handler>::Scalar(std::string_view text, bool final, size_t& pos) {
  const std::string_view rest = text.substr(pos);
  const auto literal = [&](std::string_view word) {
    if (!rest.starts_with(word)) return false;
    pos += word.size();
    want_ = Want::kAfterValue;
    return true;
  };
  if (literal("true")) return Emit(handler_.boolean(true));
  if (literal("false")) return Emit(handler_.boolean(false));
  if (literal("null")) return Emit(handler_.null());
  uint64_t magnitude = 0;
  bool negative = false;
  size_t at = pos;
  if (!quick_json::ReadInteger(text, at, magnitude, negative)) return false;
  // Digits up to the end of what has arrived may go on in what follows.
  if (at == text.size() && !final) return false;
  pos = at;
  want_ = Want::kAfterValue;
  return Emit(negative ? handler_.number_integer(static_cast<int64_t>(0 - magnitude))
                       : handler_.number_unsigned(magnitude));
}

}  // namespace vesk::store
