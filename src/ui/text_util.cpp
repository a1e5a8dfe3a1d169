/*
 * Trims text through TrimUnicodeSpace and hands back an owned string.
 */
#include "ui/text_util.hpp"

#include "base/utf8.hpp"

namespace vesk::ui {

std::string TrimSpace(std::string_view text) {
  return std::string(TrimUnicodeSpace(text));
}

}  // namespace vesk::ui
