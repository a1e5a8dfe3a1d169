/*
 * Compares rendered styles with literal escape sequences, with and without colour, and checks
 * padding by display cells. Each render names its colour profile, so no test depends on a global
 * one. The last test joins both parts: a padded text inside the help bar must fill a whole screen
 * row.
 */
#include "ui/styles.hpp"

#include <gtest/gtest.h>

#include "tui/text.hpp"

namespace vesk::ui {
namespace {

struct StyleCase {
  const char* name;
  const tui::Style* style;
  const char* text;
  const char* want;
};

TEST(Styles, RenderWithTheirPaletteColoursAndAttributes) {
  const StyleCase cases[] = {
      {"title", &titleStyle, "x", "\x1b[1;38;5;39mx\x1b[0m"},
      {"group", &groupStyle, "x", "\x1b[1;38;5;214mx\x1b[0m"},
      {"selected", &selectedStyle, "x", "\x1b[1;38;5;230;48;5;39mx\x1b[0m"},
      {"hover", &hoverStyle, "x", "\x1b[4;38;5;39mx\x1b[0m"},
      {"dim", &dimStyle, "x", "\x1b[38;5;245mx\x1b[0m"},
      {"error", &errorStyle, "x", "\x1b[38;5;196mx\x1b[0m"},
      {"focus", &focusStyle, "x", "\x1b[38;5;39mx\x1b[0m"},
      // A two-character Chinese label is 4 cells and gets 8 spaces to fill the 12-cell block.
      {"label", &labelStyle, "名称", "\x1b[38;5;252m名称        \x1b[0m"},
      {"help bar", &helpBarStyle, "x",
       "\x1b[48;5;236m \x1b[0m\x1b[38;5;250;48;5;236mx\x1b[0m\x1b[48;5;236m \x1b[0m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.style->Render(c.text, tui::ColorProfile::kAnsi256), c.want) << c.name;
  }
}

// The title keeps its bold attribute (1) and loses the colour (38;5;39). The dim style is colour
// alone, so its text comes out with no escape sequence, not even a reset.
TEST(Styles, NoColourProfileKeepsOnlyAttributes) {
  EXPECT_EQ(dimStyle.Render("x", tui::ColorProfile::kNoColor), "x");
  EXPECT_EQ(titleStyle.Render("x", tui::ColorProfile::kNoColor), "\x1b[1mx\x1b[0m");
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
