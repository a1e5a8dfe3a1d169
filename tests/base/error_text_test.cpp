// The Chinese texts of the JSON library's syntax errors and of signals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/json_error_text.hpp"
#include "base/signal_text.hpp"

namespace vesk {
namespace {

// The library's own message for `text`, as the settings reader receives it.
std::string LibraryMessage(const std::string& text) {
  try {
    const nlohmann::json parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return e.what();
  }
  // Reached only when the text parses; the empty result then fails the caller's ASSERT_FALSE, so
  // valid JSON cannot slip in as a case.
  return "";
}

TEST(JsonSyntaxErrorText, TheLibrarysCommonComplaintsAreChinese) {
  struct Case {
    std::string text;
    std::string told;
  };
  // The messages come from the real library, so a change in its wording shows up here. Columns
  // start at 1, and the end of the text counts as one past the last character: "[1, 2" has five
  // characters and is reported at column 6.
  const Case cases[] = {
      {"{\n  \"a\": 1,,\n}", "第 2 行第 10 列: 解析对象的键时不应出现 ',',应为字符串"},
      {"{\"a\" 1}", "第 1 行第 6 列: 解析对象的冒号时不应出现数字,应为 ':'"},
      {"[1, 2", "第 1 行第 6 列: 解析数组时不应出现文件结尾,应为 ']'"},
      {"", "第 1 行第 1 列: 解析值时不应出现文件结尾,应为 '['、'{' 或一个值"},
      {"{} x", "第 1 行第 4 列: 解析值时无效的字面量(读到 '{} x'),应为文件结尾"},
      {"tru", "第 1 行第 4 列: 解析值时无效的字面量(读到 'tru')"},
      {"\"abc", "第 1 行第 5 列: 解析值时字符串缺少结尾的引号(读到 '\"abc')"},
      {"[-]", "第 1 行第 3 列: 解析值时无效的数字(读到 '-]')"},
  };
  for (const Case& c : cases) {
    const std::string message = LibraryMessage(c.text);
    ASSERT_FALSE(message.empty()) << c.text;
    EXPECT_EQ(JsonSyntaxErrorText(message), c.told) << message;
  }
}

TEST(JsonSyntaxErrorText, AnythingElseKeepsTheLibrarysWords) {
  // An unknown complaint still gets its position translated, with the library's words in brackets;
  // a text without the usual prefix is quoted whole.
  EXPECT_EQ(JsonSyntaxErrorText("[json.exception.parse_error.101] parse error at line 3, column 7: "
                                "something new"),
            "第 3 行第 7 列: JSON 语法错误(something new)");
  EXPECT_EQ(JsonSyntaxErrorText("odd"), "JSON 语法错误(odd)");
}

// Names come without "SIG", which is added only for signals that have a Chinese text; others, like
// XCPU, come back unchanged.
TEST(SignalText, CommonSignalsAreChineseWithTheirName) {
  EXPECT_EQ(SignalText("INT"), "中断(SIGINT)");
  EXPECT_EQ(SignalText("KILL"), "强制结束(SIGKILL)");
  EXPECT_EQ(SignalText("XCPU"), "XCPU");
}

}  // namespace
}  // namespace vesk
