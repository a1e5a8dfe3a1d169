/*
 * Checks Base64 both ways: round trips for lengths 0 to 69, fixed vectors with and without
 * padding, and texts the decoder must refuse.
 */
#include "base/base64.hpp"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Base64, RoundTripsEveryLength) {
  std::string bytes;
  for (int i = 0; i < 70; ++i) {
    auto decoded = Base64Decode(Base64Encode(bytes));
    ASSERT_TRUE(decoded) << i;
    EXPECT_EQ(*decoded, bytes);
    // Appended after the check, so the first pass covers empty input.
    bytes += char(i * 37);
  }
}

TEST(Base64, KnownVectors) {
  struct Case {
    std::string in, padded, raw;
  };
  for (const Case& c : std::initializer_list<Case>{{"", "", ""},
                                                    {"f", "Zg==", "Zg"},
                                                    {"fo", "Zm8=", "Zm8"},
                                                    {"foo", "Zm9v", "Zm9v"},
                                                    {"\xff\xfe", "//4=", "//4"}}) {
    EXPECT_EQ(Base64Encode(c.in), c.padded);
    EXPECT_EQ(Base64Encode(c.in, false), c.raw);
  }
}

TEST(Base64, RejectsMalformedText) {
  // Bad padding, white space and stray bits: "Zh==" differs from the valid "Zg==" only in the four
  // bits that no byte uses.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9", "Zh==", "Zm9=Zm9v", "=Zg="}) {
    EXPECT_FALSE(Base64Decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace vesk
