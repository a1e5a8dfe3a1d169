#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// The one UTF-8 decoder: the length of the well-formed sequence that starts at s[i], its code
// point in `cp`; 0 when none starts there (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short, or `i` at the end).
size_t DecodeUtf8At(std::string_view s, size_t i, char32_t& cp);

// How many bytes the sequence that `lead` starts takes when well formed; 0 for a byte that
// starts none.
size_t Utf8SequenceLength(unsigned char lead);

// `s` without Unicode white space at either end (the ideographic space included, which a Chinese
// input method types); only the characters at the ends are looked at.
std::string_view TrimUnicodeSpace(std::string_view s);

// Removes the last character, all of its bytes; one byte when the end is no whole character.
void DropLastUtf8Char(std::string& s);

}  // namespace vesk
