/*
 * Turns the JSON library's English parse error into Chinese by peeling known pieces off the front
 * of a string_view. JsonSyntaxErrorText takes the tag and the position, SyntaxError the context,
 * the detail and the expected token, and the tables supply the Chinese. An empty result from
 * SyntaxError means that a phrase was not recognized, and the caller then quotes the library's
 * words after the position. The matching hangs on the library's exact wording, so a phrase changed
 * there ends in that fallback.
 */
#include "base/json_error_text.hpp"

#include <charconv>
#include <span>
#include <utility>

namespace vesk {
namespace {

using Words = std::pair<std::string_view, std::string_view>;

// What was being read ("while parsing CONTEXT").
constexpr Words kContexts[] = {
    {"value", "值"},         {"object key", "对象的键"}, {"object separator", "对象的冒号"},
    {"object", "对象"},      {"array", "数组"},
};

// The library's token names ("unexpected NAME", "expected NAME").
constexpr Words kTokens[] = {
    {"string literal", "字符串"},
    {"number literal", "数字"},
    {"true literal", "true"},
    {"false literal", "false"},
    {"null literal", "null"},
    {"end of input", "文件结尾"},
    {"'[', '{', or a literal", "'['、'{' 或一个值"},
    {"<parse error>", "无效内容"},
};

// The reader's own complaints, by their beginning.
constexpr Words kLexerErrors[] = {
    {"invalid string: missing closing quote", "字符串缺少结尾的引号"},
    {"invalid string: control character", "字符串中的控制字符必须转义"},
    {"invalid string: forbidden character after backslash", "反斜杠后的字符无效"},
    {"invalid string: '\\u' must be followed by 4 hex digits", "\\u 后必须是 4 位十六进制数字"},
    {"invalid string: surrogate", "无效的 UTF-16 代理对"},
    {"invalid string: ill-formed UTF-8 byte", "无效的 UTF-8 字节"},
    {"invalid literal", "无效的字面量"},
    {"invalid number", "无效的数字"},
    {"invalid BOM", "无效的字节顺序标记"},
    {"invalid comment", "无效的注释"},
};

// The first matching row wins, so with `prefix` a longer beginning must stand before a shorter one
// that it starts with. Empty means not found, hence no row may translate to an empty text.
std::string_view Lookup(std::span<const Words> table, std::string_view english, bool prefix) {
  for (const auto& [from, to] : table) {
    if (prefix ? english.starts_with(from) : english == from) return to;
  }
  return {};
}

// A token after a Chinese word: a blank only before what is written as in the file.
std::string Token(std::string_view name) {
  std::string_view told = Lookup(kTokens, name, false);
  if (told.empty()) told = name;
  // A lead byte below 0x80 is ASCII: "','" is not in the table and gets a blank, while "end of
  // input" becomes Chinese and gets none.
  const bool as_written = static_cast<unsigned char>(told.front()) < 0x80;
  return (as_written ? " " : "") + std::string(told);
}

// What the reader last read can be the whole rest of a file: its beginning says enough.
std::string Excerpt(std::string_view read) {
  constexpr size_t kMost = 40;
  if (read.size() <= kMost) return std::string(read);
  // The limit counts bytes, so the cut moves back to the start of a character: if one fills bytes
  // 39 to 41, read[40] is a continuation byte and the cut lands on 39.
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(read[cut]) & 0xC0) == 0x80) --cut;
  return std::string(read.substr(0, cut)) + "…";
}

// Consumes the prefix only on a match; a miss leaves `text` as it was, so a caller can try another
// form.
bool Take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool TakeNumber(std::string_view& text, int& number) {
  // from_chars works within the view's bounds, needs no terminator and stops at the first
  // non-digit: "4, column 16" gives 4 and leaves ", column 16".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

// "syntax error while parsing CONTEXT - DETAIL"; empty when it is not of that form.
std::string SyntaxError(std::string_view message) {
  if (!Take(message, "syntax error ")) return {};
  std::string text;
  if (Take(message, "while parsing ")) {
    const size_t dash = message.find(" - ");
    if (dash == std::string_view::npos) return {};
    const std::string_view context = Lookup(kContexts, message.substr(0, dash), false);
    if (context.empty()) return {};
    text = "解析" + std::string(context) + "时";
    // Drops the context and the blank after it but keeps "- ", so that messages with and without a
    // context meet at the same check below.
    message.remove_prefix(dash + 1);
  }
  if (!Take(message, "- ")) return {};
  std::string_view expected;
  // The expected token stands last, so the search runs from the end. "invalid number" messages are
  // left whole because "; expected " can be part of the complaint itself, ahead of "; last read:
  // ".
  if (const size_t at = message.rfind("; expected "); at != std::string_view::npos &&
                                                       !message.starts_with("invalid number")) {
    expected = message.substr(at + 11);
    message = message.substr(0, at);
  }
  if (Take(message, "unexpected ")) {
    text += "不应出现" + Token(message);
  } else {
    // Without "; last read: " `last` is npos and substr takes the whole message.
    const size_t last = message.find("; last read: ");
    const std::string_view problem = Lookup(kLexerErrors, message.substr(0, last), true);
    if (problem.empty()) return {};
    text += problem;
    if (last != std::string_view::npos) text += "(读到 " + Excerpt(message.substr(last + 13)) + ")";
  }
  if (!expected.empty()) text += ",应为" + Token(expected);
  return text;
}

}  // namespace

std::string JsonSyntaxErrorText(std::string_view what) {
  std::string_view rest = what;
  // "[json.exception.parse_error.101] "
  if (rest.starts_with('[')) {
    const size_t close = rest.find("] ");
    if (close != std::string_view::npos) rest.remove_prefix(close + 2);
  }
  std::string where;
  int line = 0;
  int column = 0;
  // Each step consumes its piece, so a failure halfway leaves `rest` cut short; the fallback below
  // therefore quotes `what`.
  if (Take(rest, "parse error at line ") && TakeNumber(rest, line) && Take(rest, ", column ") &&
      TakeNumber(rest, column) && Take(rest, ": ")) {
    where = "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列: ";
  } else {
    return "JSON 语法错误(" + std::string(what) + ")";
  }
  if (rest.starts_with("attempting to parse an empty input")) return where + "内容为空";
  std::string told = SyntaxError(rest);
  if (told.empty()) return where + "JSON 语法错误(" + std::string(rest) + ")";
  return where + told;
}

}  // namespace vesk
