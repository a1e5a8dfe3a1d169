#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::tui {

std::string EncodeUtf8(std::u32string_view runes);
void AppendUtf8(std::string& out, char32_t rune);
// Invalid bytes become U+FFFD, one per byte.
std::u32string DecodeUtf8(std::string_view text);

// Terminal cells of one character: 2 for East Asian wide, 0 for combining and control.
int RuneWidth(char32_t rune);
// Cells of the widest line; escape sequences count zero.
int DisplayWidth(std::string_view text);
// The length of the escape sequence at the start of `text` (CSI, OSC or a two-byte escape), or 0
// when `text` does not start with ESC. An unterminated sequence takes the rest of the text.
size_t EscapeLength(std::string_view text);

// Cuts one line to at most `width` cells, keeping its escape sequences up to the cut; when
// anything was cut from a styled line, a reset closes the styles.
std::string Truncate(std::string_view line, int width);

// Breaks plain text (no escape sequences) into pieces of at most `width` cells each; a
// character wider than `width` still gets a piece of its own.
std::vector<std::string> Wrap(std::string_view text, int width);

// Unicode lower case (full case folding is not needed for filtering by substring).
std::string ToLower(std::string_view text);

}  // namespace vesk::tui
