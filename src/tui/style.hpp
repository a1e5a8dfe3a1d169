#pragma once

#include <string>
#include <string_view>

namespace vesk::tui {

// How many colours the terminal shows. Styles name 256-colour palette indices; fewer colours
// are mapped to the nearest one, and NoColor writes attributes (bold, underline) only.
enum class ColorProfile { kAnsi256, kAnsi16, kNoColor };

// The profile for an environment: NO_COLOR or TERM=dumb give NoColor.
ColorProfile DetectColorProfile(const char* term, const char* colorterm, const char* no_color);
// The profile styles render with; detected from the process environment until set.
ColorProfile CurrentColorProfile();
void SetColorProfile(ColorProfile profile);

// An immutable text style; each setter returns a changed copy:
//   const Style title = Style().Bold().Foreground(39);
class Style {
 public:
  Style Bold(bool on = true) const;
  Style Underline(bool on = true) const;
  Style Reverse(bool on = true) const;  // for the text input's cursor
  Style Foreground(int palette_index) const;
  Style Background(int palette_index) const;
  // A block `cells` wide: shorter lines are padded with spaces, longer ones wrapped.
  Style Width(int cells) const;
  // Blank lines above and below and blank columns left and right, in the background colour.
  Style Padding(int vertical, int horizontal) const;

  // The text with the style's escape sequences, line by line, for the current profile.
  std::string Render(std::string_view text) const;
  std::string Render(std::string_view text, ColorProfile profile) const;

 private:
  template <typename T>
  Style With(T Style::*field, T value) const {
    Style s = *this;
    s.*field = value;
    return s;
  }
  std::string Open(ColorProfile profile, bool background_only) const;

  bool bold_ = false;
  bool underline_ = false;
  bool reverse_ = false;
  int fg_ = -1;
  int bg_ = -1;
  int width_ = 0;
  int pad_v_ = 0;
  int pad_h_ = 0;
};

// Spaces appended until the text is at least `width` cells wide.
std::string PadRight(std::string_view text, int width);

}  // namespace vesk::tui
