/*
 * Builds the shared styles by chaining setters on a fresh Style. They are namespace-scope objects
 * set up at start-up, so another file's static initialiser must not rely on them.
 */
#include "ui/styles.hpp"

namespace vesk::ui {

using tui::Style;

const Style titleStyle = Style().Bold().Foreground(39);
const Style groupStyle = Style().Bold().Foreground(214);
const Style selectedStyle = Style().Foreground(230).Background(39).Bold();
const Style hoverStyle = Style().Foreground(39).Underline();
const Style dimStyle = Style().Foreground(245);
const Style errorStyle = Style().Foreground(196);
const Style helpBarStyle = Style().Foreground(250).Background(236).Padding(0, 1);
const Style labelStyle = Style().Width(12).Foreground(252);
const Style focusStyle = Style().Foreground(39);

}  // namespace vesk::ui
