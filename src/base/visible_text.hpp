#pragma once

#include <string>
#include <string_view>

namespace vesk {

enum class LineBreaks { kEscape, kKeep };

// Text from a server or a hand-edited file, made safe to print on the console: control
// characters (C0, DEL, C1) and bytes that are no UTF-8 appear as visible escapes ("\x1b",
// "\r", "\u009b"), so the text can neither move the cursor, clear the screen nor restyle what
// follows. Line feeds and tabs stay where `breaks` keeps them; printable text, Chinese
// included, is unchanged.
std::string VisibleText(std::string_view text, LineBreaks breaks = LineBreaks::kEscape);

}  // namespace vesk
