#include "tui/text.hpp"

#include <gtest/gtest.h>

namespace vesk::tui {
namespace {

TEST(DisplayWidthTest, CountsCells) {
  const struct {
    std::string text;
    int want;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"名称", 4},                        // East Asian wide: two cells each
      {"a\u0301", 1},                     // a combining mark takes no cell
      {"\x1b[1;38;5;39mvesk\x1b[0m", 4},  // escape sequences take none
      {"\x1b]8;;http://x\x07link\x1b]8;;\x07", 4},
      {"ab\n名称名称\nc", 8},  // the widest line
      {"•", 1},
      {"▸ ", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.want) << c.text;
}

TEST(TruncateTest, CutsAtCellsAndClosesStyles) {
  const struct {
    std::string line;
    int width;
    std::string want;
  } cases[] = {
      {"abcdef", 4, "abcd"},
      {"abc", 4, "abc"},
      {"abcd", 4, "abcd"},
      {"名称名称", 5, "名称"},  // a wide character that would straddle the edge is left out
      {"\x1b[1mabcdef\x1b[0m", 3, "\x1b[1mabc\x1b[0m"},
      {"\x1b[48;5;236m " + std::string(80, 'x') + "\x1b[0m", 80,
       "\x1b[48;5;236m " + std::string(79, 'x') + "\x1b[0m"},
      {"\x1b[1mab\x1b[0m", 2, "\x1b[1mab\x1b[0m"},  // fits: unchanged
      {"ab", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Truncate(c.line, c.width), c.want) << c.line << " @" << c.width;
    EXPECT_LE(DisplayWidth(Truncate(c.line, c.width)), c.width);
  }
}

TEST(ToLowerTest, LowersUnicode) {
  EXPECT_EQ(ToLower("Web-01 ÄÖÜ ΣΑΣ Привет 中文"), "web-01 äöü σασ привет 中文");
  EXPECT_EQ(ToLower("ABC\xff"), "abc\xff");  // bytes that are no UTF-8 stay as they are
}

TEST(Utf8Test, RoundTripsAndReplacesInvalidBytes) {
  EXPECT_EQ(DecodeUtf8("a中😀"), U"a中😀");
  EXPECT_EQ(EncodeUtf8(U"a中😀"), "a中😀");
  EXPECT_EQ(DecodeUtf8("a\xc3"), U"a\uFFFD");
}

}  // namespace
}  // namespace vesk::tui
