/*
 * Pins the exact bytes Style renders under each colour profile, the padding of text by terminal
 * cells and the choice of a profile from environment values. The profile is passed to each Render
 * call and the environment values to DetectColorProfile, so these tests depend neither on a global
 * profile nor on the terminal they run in.
 */
#include "tui/style.hpp"

#include <gtest/gtest.h>

#include "tui/text.hpp"

namespace vesk::tui {
namespace {

TEST(StyleTest, RendersWithThe256ColourProfile) {
  const auto p = ColorProfile::kAnsi256;
  const struct {
    Style style;
    std::string text;
    // Styling is opened and reset on each line, so a newline never sits inside a styled run. Text
    // wider than a fixed width wraps and its last line is filled up: "abcdef" at width 4 gives
    // "abcd" and "ef" with two spaces. Empty text yields no escapes at all.
    std::string want;
  } cases[] = {
      {Style(), "plain", "plain"},
      {Style().Bold().Foreground(39), " vesk", "\x1b[1;38;5;39m vesk\x1b[0m"},
      {Style().Foreground(230).Background(39).Bold(), "row", "\x1b[1;38;5;230;48;5;39mrow\x1b[0m"},
      {Style().Foreground(39).Underline(), "hover", "\x1b[4;38;5;39mhover\x1b[0m"},
      {Style().Foreground(245), "a\nb", "\x1b[38;5;245ma\x1b[0m\n\x1b[38;5;245mb\x1b[0m"},
      // Horizontal padding in the background colour only.
      {Style().Foreground(250).Background(236).Padding(0, 1), "help",
       "\x1b[48;5;236m \x1b[0m\x1b[38;5;250;48;5;236mhelp\x1b[0m\x1b[48;5;236m \x1b[0m"},
      // A fixed width pads by cells: "名称" is 4 cells and gets 8 spaces.
      {Style().Width(12).Foreground(252), "名称", "\x1b[38;5;252m名称        \x1b[0m"},
      {Style().Width(4), "abcdef", "abcd\nef  "},
      {Style().Padding(1, 1), "ab", "    \n ab \n    "},
      {Style().Bold(), "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.style.Render(c.text, p), c.want) << c.text;
}

TEST(StyleTest, FewerColoursMapToTheNearest) {
  const Style s = Style().Foreground(196).Background(236).Bold();
  // In the 16 colours, 30 to 37 are normal and 90 to 97 bright foregrounds, and backgrounds start
  // at 40. So 196 becomes bright red, 91, and the dark grey 236 becomes black, 40.
  EXPECT_EQ(s.Render("x", ColorProfile::kAnsi16), "\x1b[1;91;40mx\x1b[0m");
  EXPECT_EQ(Style().Foreground(39).Render("x", ColorProfile::kAnsi16), "\x1b[36mx\x1b[0m");
  EXPECT_EQ(Style().Foreground(4).Render("x", ColorProfile::kAnsi16), "\x1b[34mx\x1b[0m");
  // Without colours the attributes stay, so the cursor row is still told apart.
  EXPECT_EQ(s.Render("x", ColorProfile::kNoColor), "\x1b[1mx\x1b[0m");
  // With the colour gone no attribute is left, so not even a reset is written; padding stays, as
  // it is layout.
  EXPECT_EQ(Style().Foreground(245).Render("x", ColorProfile::kNoColor), "x");
  EXPECT_EQ(Style().Background(236).Padding(0, 1).Render("x", ColorProfile::kNoColor), " x ");
}

TEST(StyleTest, HelpBarSpansTheWidth) {
  const Style bar = Style().Foreground(250).Background(236).Padding(0, 1);
  const std::string text = "Enter 连接  a 新增";
  // The text is padded to 78 cells and the bar adds one on either side, which makes 80. Escapes do
  // not count towards the width.
  EXPECT_EQ(DisplayWidth(bar.Render(PadRight(text, 78), ColorProfile::kAnsi256)), 80);
}

TEST(ColorProfileTest, DetectsFromTheEnvironment) {
  const struct {
    const char* term;
    const char* colorterm;
    const char* no_color;
    // A non-empty NO_COLOR beats everything else. COLORTERM lifts a plain xterm to 256 colours,
    // and an unset TERM counts like "dumb".
    ColorProfile want;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, ColorProfile::kAnsi256},
      {"tmux-256color", nullptr, nullptr, ColorProfile::kAnsi256},
      {"xterm", "truecolor", nullptr, ColorProfile::kAnsi256},
      {"xterm", nullptr, nullptr, ColorProfile::kAnsi16},
      {"screen", nullptr, nullptr, ColorProfile::kAnsi16},
      {"linux", nullptr, nullptr, ColorProfile::kAnsi16},
      {"dumb", nullptr, nullptr, ColorProfile::kNoColor},
      {nullptr, nullptr, nullptr, ColorProfile::kNoColor},
      {"xterm-256color", "truecolor", "1", ColorProfile::kNoColor},
      {"xterm-256color", nullptr, "", ColorProfile::kAnsi256},  // an empty NO_COLOR does not count
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectColorProfile(c.term, c.colorterm, c.no_color), c.want)
        << (c.term ? c.term : "(unset)");
  }
}

TEST(PadRightTest, PadsByCells) {
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("名称", 5), "名称 ");
  // Text already wider is left uncut, so callers that need an exact width must truncate too.
  EXPECT_EQ(PadRight("abcdef", 4), "abcdef");
  EXPECT_EQ(PadRight("ab", 0), "ab");
  EXPECT_EQ(PadRight("ab", -3), "ab");
  EXPECT_EQ(PadRight("\x1b[1mab\x1b[0m", 3), "\x1b[1mab\x1b[0m ");
}

}  // namespace
}  // namespace vesk::tui
