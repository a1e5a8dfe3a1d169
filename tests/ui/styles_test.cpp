#include "ui/styles.hpp"

#include <gtest/gtest.h>

#include "tui/text.hpp"

namespace vesk::ui {
namespace {

// The text with its escape sequences taken out: what the terminal shows of it.
std::string Shown(std::string_view styled) {
  std::string out;
  for (size_t i = 0; i < styled.size();) {
    if (const size_t escape = tui::EscapeLength(styled.substr(i))) {
      i += escape;
    } else {
      out += styled[i++];
    }
  }
  return out;
}

std::string Render(const tui::Style& style, std::string_view text) {
  return style.Render(text, tui::ColorProfile::kAnsi256);
}

TEST(Styles, EachShowsItsTextStyled) {
  const struct {
    const char* name;
    const tui::Style* style;
  } cases[] = {
      {"title", &titleStyle}, {"group", &groupStyle}, {"selected", &selectedStyle},
      {"hover", &hoverStyle}, {"dim", &dimStyle},     {"error", &errorStyle},
      {"focus", &focusStyle},
  };
  for (const auto& c : cases) {
    const std::string styled = Render(*c.style, "连接 x");
    EXPECT_EQ(Shown(styled), "连接 x") << c.name;
    EXPECT_NE(styled, "连接 x") << c.name;
  }
}

TEST(Styles, WhatTheScreensTellApartLooksDifferent) {
  // A row: plain, under the mouse, selected; a form row: plain or focused.
  const std::string plain = "x";
  EXPECT_NE(Render(hoverStyle, "x"), plain);
  EXPECT_NE(Render(selectedStyle, "x"), Render(hoverStyle, "x"));
  EXPECT_NE(Render(focusStyle, "x"), plain);
  EXPECT_NE(Render(groupStyle, "x"), Render(titleStyle, "x"));
  EXPECT_NE(Render(errorStyle, "x"), Render(dimStyle, "x"));
}

TEST(Styles, LabelsFillTheirBlockWhateverTheirLength) {
  for (const char* label : {"名称", "主机地址", "x"}) {
    const std::string styled = Render(labelStyle, label);
    EXPECT_EQ(tui::DisplayWidth(styled), 12) << label;
    EXPECT_TRUE(Shown(styled).starts_with(label)) << label;
  }
}

TEST(Styles, TheHelpBarPadsItsTextByACellEachSide) {
  EXPECT_EQ(Shown(Render(helpBarStyle, "Enter 连接")), " Enter 连接 ");
}

TEST(Styles, NoColourProfileKeepsOnlyAttributes) {
  // Dim text is only a colour; the title is bold as well.
  EXPECT_EQ(dimStyle.Render("x", tui::ColorProfile::kNoColor), "x");
  const std::string title = titleStyle.Render("x", tui::ColorProfile::kNoColor);
  EXPECT_NE(title, "x");
  EXPECT_EQ(Shown(title), "x");
  EXPECT_EQ(title.find("38;5"), std::string::npos);
}

TEST(PadRight, CountsCellsAndNeverShortens) {
  struct Case {
    const char* text;
    int width;
    const char* want;
  } cases[] = {
      {"ab", 4, "ab  "},
      {"名称", 5, "名称 "},  // 4 cells
      {"abcd", 2, "abcd"},
      {"ab", 0, "ab"},
      {"ab", -3, "ab"},
      {"\x1b[1mab\x1b[0m", 3, "\x1b[1mab\x1b[0m "},  // escape sequences take no cells
  };
  for (const auto& c : cases) EXPECT_EQ(padRight(c.text, c.width), c.want) << c.text;

  // A row of 79 cells with wide characters gets one space on an 80-column screen.
  const std::string row = std::string(75, 'a') + "名称";
  // 75 letters plus two characters of 2 cells make 79. In UTF-8 the row is 81 bytes, so padding by
  // bytes would add nothing.
  ASSERT_EQ(tui::DisplayWidth(row), 79);
  EXPECT_EQ(padRight(row, 80), row + " ");
}

// The bar adds one cell on each side, so its text is padded to 78 for an 80-column screen.
TEST(Styles, HelpBarSpansTheScreenWidth) {
  const std::string bar =
      helpBarStyle.Render(padRight("Enter 连接", 78), tui::ColorProfile::kAnsi256);
  EXPECT_EQ(tui::DisplayWidth(bar), 80);
}

}  // namespace
}  // namespace vesk::ui
