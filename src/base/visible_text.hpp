#pragma once

#include <string>
#include <string_view>

namespace vesk {

enum class LineBreaks { kEscape, kKeep };

// Text from a server or a hand-edited file, made safe to print on the console: control
// characters (C0, DEL, C1), invisible format characters (the bidirectional controls among
// them) and bytes that are no UTF-8 appear as visible escapes ("\x1b", "\r", "\u009b",
// "\u202e"), so the text can neither move the cursor, clear the screen, restyle or reorder
// what follows. Line feeds and tabs stay where `breaks` keeps them; printable text, Chinese
// included, is unchanged.
std::string VisibleText(std::string_view text, LineBreaks breaks = LineBreaks::kEscape);

// Lines from the server, cleaned as above with their line breaks kept, each indented by two
// blanks: under a line of vesk's own, none of them can pass for one.
std::string IndentedServerText(std::string_view text);

}  // namespace vesk
