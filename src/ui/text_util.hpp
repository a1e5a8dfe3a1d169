#pragma once

#include <string>
#include <string_view>

namespace vesk::ui {

// The text without Unicode white space at either end (the ideographic space included, which a
// Chinese input method types).
std::string TrimSpace(std::string_view text);

}  // namespace vesk::ui
