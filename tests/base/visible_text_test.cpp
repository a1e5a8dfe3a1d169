#include "base/visible_text.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(VisibleText, ControlCharactersBecomeVisibleAndTextStays) {
  struct Case {
    std::string in;
    std::string escaped;  // line breaks escaped
    std::string kept;     // line breaks kept
  };
  const Case cases[] = {
      {"Password: ", "Password: ", "Password: "},
      {"密码(中文)ﾊﾝｶｸ 😀: ", "密码(中文)ﾊﾝｶｸ 😀: ", "密码(中文)ﾊﾝｶｸ 😀: "},
      {"\x1b[2J\x1b[31mx", "\\x1b[2J\\x1b[31mx", "\\x1b[2J\\x1b[31mx"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd", "a\nb\tc\\rd"},
      {std::string("nul\0bel\a", 8), "nul\\x00bel\\x07", "nul\\x00bel\\x07"},
      {"del\x7f", "del\\x7f", "del\\x7f"},
      // C1 controls: the 8-bit CSI and the next line character.
      {"\xc2\x9b"
       "2J\xc2\x85",
       "\\u009b2J\\u0085", "\\u009b2J\\u0085"},
      // Bytes that are no UTF-8: a lone 8-bit CSI, a cut sequence, an overlong encoding.
      {"\x9b"
       "2J \xe5\xaf \xc0\xaf",
       "\\x9b2J \\xe5\\xaf \\xc0\\xaf", "\\x9b2J \\xe5\\xaf \\xc0\\xaf"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleText(c.in), c.escaped) << c.in;
    EXPECT_EQ(VisibleText(c.in, LineBreaks::kKeep), c.kept) << c.in;
  }
}

}  // namespace
}  // namespace vesk
