/*
 * Checks decoding one UTF-8 character at an offset and removing the last one from a string. Both
 * treat bytes that form no valid character as a case to handle, not an error: decoding returns
 * length 0, and removal takes a single byte.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

TEST(DecodeUtf8At, AcceptsWellFormedAndRejectsEverythingElse) {
  struct Case {
    const char* what;
    // A std::string, so that NUL can be a case: built from a plain literal, it would be empty.
    std::string bytes;
    size_t len;  // 0: no character starts at the first byte
    char32_t cp;
  };
  // The refused sequences sit just past the valid limits. C0 AF would decode to 0x2F, which fits
  // in one byte; E0 9F BF to 0x7FF, which fits in two; ED A0 80 to the surrogate 0xD800; and F4 90
  // 80 80 to 0x110000, one above the largest code point.
  const Case cases[] = {
      {"ASCII", "a", 1, U'a'},
      {"NUL", std::string(1, '\0'), 1, 0},
      {"two bytes, smallest", "\xC2\x80", 2, 0x80},
      {"two bytes, largest", "\xDF\xBF", 2, 0x7FF},
      {"three bytes", "\xE4\xB8\xAD", 3, U'中'},
      {"three bytes, smallest", "\xE0\xA0\x80", 3, 0x800},
      {"just below the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
      {"just above the surrogates", "\xEE\x80\x80", 3, 0xE000},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"largest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"followed by more text", "\xC3\xA9tc", 2, U'é'},
      {"stray continuation byte", "\x80", 0, 0},
      {"last continuation byte value", "\xBF", 0, 0},
      {"overlong two bytes (C0)", "\xC0\xAF", 0, 0},
      {"overlong two bytes (C1)", "\xC1\xBF", 0, 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
      {"surrogate", "\xED\xA0\x80", 0, 0},
      {"last surrogate", "\xED\xBF\xBF", 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, 0},
      {"byte FF", "\xFF", 0, 0},
      {"truncated two bytes", "\xC3", 0, 0},
      {"truncated three bytes", "\xE4\xB8", 0, 0},
      {"truncated four bytes", "\xF0\x9F\x98", 0, 0},
      {"continuation replaced by ASCII", "\xE4\x41\xAD", 0, 0},
      {"continuation replaced by a lead", "\xE4\xC3\xA9", 0, 0},
      {"empty", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects '?', so a decoder that reports a length without setting cp fails. After a
    // refusal cp is not checked.
    char32_t cp = U'?';
    EXPECT_EQ(DecodeUtf8At(c.bytes, 0, cp), c.len);
    if (c.len != 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

TEST(DecodeUtf8At, DecodesAtAnOffsetWithoutReadingPastTheEnd) {
  // 'a' is at offset 0, the whole character at 1 to 3 and the cut one at 4 and 5, so the size is
  // 6. An offset equal to the size is allowed and gives 0.
  const std::string text = "a\xE4\xB8\xAD\xE4\xB8";
  char32_t cp = 0;
  EXPECT_EQ(DecodeUtf8At(text, 1, cp), 3u);
  EXPECT_EQ(cp, U'中');
  EXPECT_EQ(DecodeUtf8At(text, 2, cp), 0u);  // inside a character
  EXPECT_EQ(DecodeUtf8At(text, 4, cp), 0u);  // cut by the end of the text
  EXPECT_EQ(DecodeUtf8At(text, text.size(), cp), 0u);
}

TEST(DropLastUtf8Char, RemovesWholeCharactersAndSingleBadBytes) {
  struct Case {
    std::string before, after;
  };
  // More than one byte goes only when the last bytes form a whole character: the emoji loses four
  // bytes at once, while "\x80\x80" loses one.
  const Case cases[] = {
      {"", ""},
      {"ab", "a"},
      {"a中", "a"},
      {"中", ""},
      {"x\xF0\x9F\x98\x80", "x"},
      {"é\xC3", "é"},  // a cut character goes byte by byte
      {"é\x80", "é"},  // so does a stray continuation byte
      {"\x80\x80", "\x80"},
  };
  for (const Case& c : cases) {
    std::string s = c.before;
    DropLastUtf8Char(s);
    EXPECT_EQ(s, c.after) << c.before;
  }
}

}  // namespace
}  // namespace vesk
