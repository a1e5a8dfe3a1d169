#pragma once

#include <string>
#include <string_view>

namespace vesk::ui {

// The text without Unicode white space at either end (the ideographic space included, which a
// Chinese input method types).
std::string TrimSpace(std::string_view text);
// The same, as a part of `text`; it looks at the characters at the ends only.
std::string_view TrimSpaceView(std::string_view text);

}  // namespace vesk::ui
