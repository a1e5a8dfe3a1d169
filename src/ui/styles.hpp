#pragma once

#include <string>
#include <string_view>

#include "tui/style.hpp"

namespace vesk::ui {

// The manager's nine styles, built once before any screen is drawn and never changed.
extern const tui::Style titleStyle;
extern const tui::Style groupStyle;
extern const tui::Style selectedStyle;
extern const tui::Style hoverStyle;
extern const tui::Style dimStyle;
extern const tui::Style errorStyle;
extern const tui::Style helpBarStyle;
extern const tui::Style labelStyle;
extern const tui::Style focusStyle;

// Spaces appended until the text is at least `width` cells wide; wider text is left as it is.
inline std::string padRight(std::string_view text, int width) {
  return tui::PadRight(text, width);
}

}  // namespace vesk::ui
